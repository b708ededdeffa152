/*
 * Fills the report menu from the library's recent reports and shows the selected one as text. Menu
 * index and report index are the same, and both a rebuilt menu and a user's choice end in
 * renderReport().
 */
#include "LibraryPanel.h"

#include "AudioLibrary.h"
#include "ReportText.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>

void LibraryPanel::refreshHistory()
{
    const QList<ScanReport> &reports = m_library.state().recentReports;
    QList<Date> started;
    started.reserve(reports.size());
    for (const ScanReport &report : reports)
        started << report.started;

    // The count matters on the first call: with no reports both lists are empty and equal, yet the
    // menu still lacks its placeholder.
    if (started == m_displayedReports && m_history->count() > 0) {
        // Same reports: keep the user's choice; only a warning may need showing.
        if (m_library.warning())
            renderReport();
        return;
    }

    m_displayedReports = started;
    m_history->clear();
    for (const ScanReport &report : reports)
        m_history->addItem(ReportText::historyTitle(report));
    if (reports.isEmpty())
        m_history->addItem(ReportText::noReports);
    m_history->setCurrentIndex(0);
    renderReport();
}

void LibraryPanel::historyChanged()
{
    renderReport();
}

void LibraryPanel::renderReport()
{
    const QList<ScanReport> &reports = m_library.state().recentReports;
    const int selected = m_history->currentIndex();
    m_report->setPlainText(ReportText::render(m_library.warning(), reports, selected));
    // With no reports the placeholder's index 0 fails this test, as 0 < 0 is false.
    if (selected >= 0 && selected < reports.size()) {
        m_report->moveCursor(QTextCursor::Start);
        m_report->verticalScrollBar()->setValue(0);
    }
}
