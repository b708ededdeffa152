#pragma once

#include "Date.h"

#include <QList>
#include <QWidget>
#include <optional>

class AudioLibrary;
class QComboBox;
class QPlainTextEdit;

// The scan history on the management window's scan page: a menu of the kept reports and the
// chosen report's text, with the library's warning above it. It follows the library's history
// and warning; it never rebuilds the text for anything else, so a report the user has scrolled
// stays where it is while a scan runs. Main thread only.
class ScanHistoryView : public QWidget {
    Q_OBJECT

public:
    explicit ScanHistoryView(AudioLibrary &library, QWidget *parent = nullptr);

    // Lists the kept reports anew when they changed (the newest is then chosen) and shows the
    // chosen one; the same reports keep the user's choice and the text as it is.
    void refresh();
    // Shows the text again when the library's warning is not the one shown.
    void followWarning();

    QComboBox *history() const { return m_history; }
    QPlainTextEdit *report() const { return m_report; }
    // The start dates of the listed reports, newest first.
    const QList<Date> &displayedReports() const { return m_displayedReports; }

private:
    // The chosen report (or the placeholder) under the current warning, scrolled to its start.
    void renderReport();

    AudioLibrary &m_library;
    QComboBox *m_history = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QList<Date> m_displayedReports;
    std::optional<QString> m_shownWarning;
};
