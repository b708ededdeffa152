#pragma once

#include <QByteArray>
#include <QString>

// The configuration a private PipeWire needs to stand in for a desktop's sound stack: the
// daemon with one null sink (so there is a default output) at a fixed rate, WirePlumber without
// its device monitors' optional parts, and a message bus of its own (WirePlumber gives up
// without one).
class PipeWireSetup {
public:
    // pipewire's own configuration: the graph runs at `rate` only and holds the null sink
    // `sinkName` with `channels` channels.
    static QByteArray daemonConfig(const QString &sinkName, int rate, int channels);
    // WirePlumber's configuration (looked up by name in $XDG_CONFIG_HOME/wireplumber): the
    // session and policy scripts, no Bluetooth (whose login-seat module needs the system bus).
    static QByteArray sessionManagerConfig();
    static QString sessionManagerConfigName();
    // A session bus listening at `address` (a D-Bus listen address such as "unix:path=…"), open
    // to everyone on it. The tests' own private bus uses it too.
    static QByteArray busConfig(const QString &address);
};
