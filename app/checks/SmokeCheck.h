#pragma once

class BrowserWindow;

class QString;

// The scripted smoke check (--smoke): search, selection, drag-out, the clipboard, preview, the
// window at three sizes, the filters and the folder chooser, in one pass on the main thread;
// writes its report to `reportPath` (naming the window system it ran on) and screenshots beside
// it, and ends the application.
class SmokeCheck {
public:
    static void run(BrowserWindow &browser, const QString &reportPath);
};
