#pragma once

class BrowserWindow;

// The scripted smoke check (--smoke): search, selection, drag-out, preview, the window at three
// sizes and the filters, in one pass on the main thread; writes its report and screenshots and
// ends the application.
class SmokeCheck {
public:
    static void run(BrowserWindow &browser);
};
