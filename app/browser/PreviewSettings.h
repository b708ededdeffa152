#pragma once

#include <QByteArray>
#include <QString>

// The preview toggles the user leaves on or off, kept in the user defaults beside the
// favourites (keys `autoPlay` and `levelMatch`; both off until first switched on), and the
// output device previews go to (`outputDevice`, its id, empty for the system default, with its
// name in `outputDeviceName` for the note shown while it is not there).
namespace PreviewSettings {
bool autoPlay();
void setAutoPlay(bool on);
bool levelMatch();
void setLevelMatch(bool on);
QByteArray outputDevice();
QString outputDeviceName();
void setOutputDevice(const QByteArray &id, const QString &name);
} // namespace PreviewSettings
