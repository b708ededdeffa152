#pragma once

#include <QSettings>

// The application's user defaults (Qt's settings for app.kelvarion.bramvault): the favourites, the
// search scope and the preview switches.
namespace UserDefaults {
QSettings open();
} // namespace UserDefaults
