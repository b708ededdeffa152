#pragma once

#include <QString>

// The names the desktop knows the running program by. Qt makes the X11 window class (the second
// part of WM_CLASS) from the application name and the Wayland app_id from the desktop file name:
// both are the desktop entry's id, which is also the entry's StartupWMClass, so a dock ties the
// window to the entry and shows its icon. The name users read is the display name.
namespace ApplicationIdentity {

// The desktop entry's id: app.kelvarion.bramvault(.desktop).
extern const QString desktopId;
// What window titles and the appearance report show.
extern const QString displayName;

// Sets the application name, display name and desktop file name; call once the application exists.
void apply();

} // namespace ApplicationIdentity
