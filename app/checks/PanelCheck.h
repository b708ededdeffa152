#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "Date.h"

class BrowserWindow;
class QTimer;

// The management panel check (--check-panel REPORT FOLDER): opens the management window on the
// isolated library the entry gave the window, adds FOLDER as a scan folder, waits for that scan's
// report, captures each page of the window and writes the report. Ends the application.
class PanelCheck : public QObject {
    Q_OBJECT

public:
    // How long the library may stay idle without the scan's report before the check gives up
    // (the folder could not be added or the scan was refused).
    static constexpr int idleLimitMs = 5000;

    // Starts the check, writing its report to `reportPath` (the captures go beside it) and
    // scanning `folder`; it lives as a child of the browser window.
    static void start(BrowserWindow &browser, const QString &reportPath, const QString &folder);

private:
    PanelCheck(BrowserWindow &browser, const QString &reportPath);
    void begin(const QString &folder);
    void libraryChanged();
    void watchIdle();
    void finish();

    QPointer<BrowserWindow> m_browser;
    QString m_reportPath;
    qint64 m_startingCount = 0;
    // The newest report before the folder was added: an older run's, not this scan's.
    std::optional<Date> m_previousReport;
    QTimer *m_watchdog = nullptr;
    int m_idleMs = 0;
    bool m_done = false;
};
