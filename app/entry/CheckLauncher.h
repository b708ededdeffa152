#pragma once

#include "Controller.h"

#include <QStringList>

class BrowserWindow;

// Starts the scripted window check the command line names ("--smoke", "--check-appearance",
// "--check-selection", "--check-panel"; see RunMode) and chooses the library it runs on. The
// checks drive the window only through BrowserWindow, so the window knows none of them.
class CheckLauncher {
public:
    // `arguments` is the command line without the program name.
    explicit CheckLauncher(const QStringList &arguments);

    // True when a scripted check was asked for.
    bool checkRequested() const;

    // Where the library lives for this run: the panel check with its report and folder gets an
    // isolated store beside the report and the folder as its Downloads; every other run the
    // defaults.
    Controller::Storage storage() const;

    // Starts the check on `browser` once control returns to the event loop, so the window's
    // start-up has finished; does nothing when no check was asked for.
    void startWhenIdle(BrowserWindow &browser) const;

private:
    void start(BrowserWindow &browser) const;

    QStringList m_arguments;
};
