#pragma once

class BrowserWindow;

// The scripted smoke check (--smoke): search, selection, drag-out, the clipboard, preview, the
// window at three sizes, the filters and the folder chooser, in one pass on the main thread;
// writes its report (naming the window system it ran on) and screenshots and ends the application.
class SmokeCheck {
public:
    static void run(BrowserWindow &browser);
};
