/*
 * Keeps a menu of reports and a text box in step with the library. refresh() compares the reports'
 * start dates with those last listed and rebuilds the menu only on a difference; otherwise it
 * hands over to followWarning(), which redraws the text only for a new warning. Both end in
 * renderReport(), the one place that writes the text and records the warning shown with it. Menu
 * positions equal positions in the library's list, so the two must keep the same order.
 */
#include "ScanHistoryView.h"

#include "AudioLibrary.h"
#include "PanelLayout.h"
#include "ReportText.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

ScanHistoryView::ScanHistoryView(AudioLibrary &library, QWidget *parent) : QWidget(parent), m_library(library)
{
    auto *historyLabel = new QLabel(QStringLiteral("扫描记录"));
    historyLabel->setFont(PanelLayout::systemFont(12, QFont::DemiBold));
    m_history = new QComboBox;
    m_history->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_history->setMinimumContentsLength(12);
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Emitted only for the user's own choice; refresh() therefore has to call renderReport()
    // itself after selecting an entry.
    connect(m_history, &QComboBox::activated, this, &ScanHistoryView::renderReport);

    m_report = new QPlainTextEdit;
    m_report->setReadOnly(true);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setFont(PanelLayout::systemFont(12));
    m_report->document()->setDocumentMargin(9);
    m_report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_report->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_report->setMinimumHeight(105);
    m_report->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Part of the scan page's column: the same spacing, no margins of its own.
    auto *column = PanelLayout::column({PanelLayout::row({historyLabel, m_history}, {m_history}), m_report});
    column->setStretch(1, 1);
    PanelLayout::pin(column, this, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    refresh();
}

void ScanHistoryView::refresh()
{
    const QList<ScanReport> &reports = m_library.state().recentReports;
    // Reports are told apart by start date alone: a report whose other contents change under the
    // same date does not cause a rebuild.
    QList<Date> started;
    started.reserve(reports.size());
    for (const ScanReport &report : reports)
        started << report.started;

    // The count test lets the first call through when there are no reports: both lists are empty
    // then, but the placeholder is still missing.
    if (started == m_displayedReports && m_history->count() > 0) {
        // Same reports: keep the user's choice and where the text is scrolled.
        followWarning();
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

void ScanHistoryView::followWarning()
{
    if (m_library.warning() != m_shownWarning)
        renderReport();
}

void ScanHistoryView::renderReport()
{
    const QList<ScanReport> &reports = m_library.state().recentReports;
    // Also the index into the reports, since refresh() adds one entry for each report in list
    // order.
    const int selected = m_history->currentIndex();
    m_shownWarning = m_library.warning();
    m_report->setPlainText(ReportText::render(m_shownWarning, reports, selected));
    // The placeholder sits at index 0 while the list has size 0, so 0 < 0 fails and the scroll
    // reset is left out.
    if (selected >= 0 && selected < reports.size()) {
        m_report->moveCursor(QTextCursor::Start);
        m_report->verticalScrollBar()->setValue(0);
    }
}
