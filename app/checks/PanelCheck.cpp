/*
 * Drives one folder scan through the management window and reports on it. After the folder is
 * added, two paths run side by side: the library's status signal leads to the captures and the
 * report once a new scan report appears, while a repeating timer gives up if the library stays
 * idle too long. Both paths share a done flag, so whichever ends the check first silences the
 * other. The object belongs to the browser window and is destroyed with it.
 */
#include "PanelCheck.h"

#include "AudioLibrary.h"
#include "BrowserWindow.h"
#include "LibraryPanel.h"
#include "ManagementBackground.h"
#include "ScriptedCheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

void PanelCheck::start(BrowserWindow &browser, const QString &reportPath, const QString &folder)
{
    auto *check = new PanelCheck(browser, reportPath);
    check->begin(folder);
}

PanelCheck::PanelCheck(BrowserWindow &browser, const QString &reportPath)
    : QObject(&browser), m_browser(&browser), m_reportPath(reportPath)
{
}

void PanelCheck::begin(const QString &folder)
{
    BrowserWindow &browser = *m_browser;
    AudioLibrary &library = browser.library();
    // The count and the newest report are noted before the folder is added, since they are the
    // baseline that the new scan is measured against.
    m_startingCount = library.state().items.size();
    if (!library.state().recentReports.isEmpty())
        m_previousReport = library.state().recentReports.constFirst().started;

    browser.openLibraryPanel();

    // The browser and the management window follow the library on their own; the check only
    // waits for this scan's report.
    connect(&library, &AudioLibrary::statusChanged, this, &PanelCheck::libraryChanged);

    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(250);
    connect(m_watchdog, &QTimer::timeout, this, &PanelCheck::watchIdle);
    m_watchdog->start();

    // Comes last, so the signal and the watchdog are already connected when the library starts to
    // react.
    library.addFolders({folder});
}

void PanelCheck::libraryChanged()
{
    if (!m_browser || m_done)
        return;
    BrowserWindow &browser = *m_browser;
    const AudioLibrary &library = browser.library();
    // The status also changes while work is under way, so the check waits until the library is no
    // longer busy; the empty test protects constFirst below.
    if (library.busy() || library.state().recentReports.isEmpty())
        return;
    // A report left by an earlier run in the same folder is not this scan's.
    if (m_previousReport && library.state().recentReports.constFirst().started == *m_previousReport)
        return;
    LibraryPanel *panel = browser.libraryPanel();
    if (!panel || !panel->content())
        return;
    finish();
}

void PanelCheck::watchIdle()
{
    if (!m_browser || m_done)
        return;
    const AudioLibrary &library = m_browser->library();
    // Counts unbroken idle time: any activity sets it back to 0, so at 250 ms a tick it takes 20
    // idle ticks in a row to reach 5000.
    m_idleMs = library.busy() || library.pendingScan() || library.writing() ? 0 : m_idleMs + m_watchdog->interval();
    if (m_idleMs < idleLimitMs)
        return;
    // No scan ran and none is coming: nothing to report, and the run did not do its job.
    m_done = true;
    m_watchdog->stop();
    // Ends with status 1 and writes no report file.
    ScriptedCheck::terminate(1);
}

void PanelCheck::finish()
{
    // Set before the pages are shown, so a status signal or timer tick that arrives during the
    // captures returns at once.
    m_done = true;
    m_watchdog->stop();
    BrowserWindow &browser = *m_browser;
    const AudioLibrary &library = browser.library();
    // A copy, so the figures written below stay those of this scan even if the library's list
    // changes during the captures.
    const ScanReport report = library.state().recentReports.constFirst();
    LibraryPanel *panel = browser.libraryPanel();
    QWidget *content = panel->content();
    const QString directory = ScriptedCheck::directoryOf(m_reportPath);

    QJsonArray labels;
    int captures = 0;
    const QList<LibraryPanel::Tab> tabs = panel->tabItems();
    for (int index = 0; index < tabs.size(); ++index) {
        labels.append(tabs[index].label);
        panel->display(index);
        ScriptedCheck::settle(content);
        const QString name = tabs[index].identifier.isEmpty() ? QStringLiteral("panel") : tabs[index].identifier;
        if (ScriptedCheck::writeScreenshot(content, QDir(directory).filePath(name + QStringLiteral("-panel.png"))))
            ++captures;
    }

    QJsonObject result;
    result.insert("dashboardTabs", labels);
    result.insert("captures", captures);
    result.insert("startingCount", m_startingCount);
    result.insert("scanned", qint64(report.scanned));
    result.insert("added", qint64(report.added));
    result.insert("failures", qint64(report.failures));
    result.insert("duplicates", qint64(report.duplicates));
    // With 10 sounds at the start and 3 added, 13 rows must be visible; a scan that adds nothing
    // gives false.
    result.insert("rowsUpdated",
                  report.added > 0 && m_startingCount + report.added == qint64(browser.visibleSounds().size()));
    ScriptedCheck::writeReport(m_reportPath, result);
    ScriptedCheck::terminate();
}
