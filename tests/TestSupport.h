#pragma once
#include <functional>

#include <QProcessEnvironment>
#include <QString>

// The temporary home every test program runs in; HOME and the XDG variables point into it,
// so no test reads or writes the real user's files.
QString testHome();

// Runs the Qt event loop until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// The environment of a program a test starts: this one's, with HOME and the XDG folders inside
// `home`, `runtime` as the runtime folder, the offscreen platform, and a bus address with no bus
// behind it (on a desktop, no address at all would let D-Bus start a bus of its own).
QProcessEnvironment privateHomeEnvironment(const QString &home, const QString &runtime);
