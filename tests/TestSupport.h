#pragma once
#include <functional>

#include <QString>

// The temporary home every test program runs in; HOME and the XDG variables point into it,
// so no test reads or writes the real user's files.
QString testHome();

// Runs the Qt event loop until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);
