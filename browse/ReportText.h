#pragma once

#include "ScanReport.h"

#include <QDir>
#include <QList>
#include <QString>
#include <optional>

// The texts of the scan history: the menu titles and the report view. Pure functions of
// values, so that the window only shows what they return.
struct ReportText {
    // Shown instead of a report when there is none to show.
    static const QString placeholder;
    // The single history entry when there are no reports.
    static const QString noReports;

    // `path` with a leading home folder written as "~".
    static QString abbreviateHome(const QString &path, const QString &home = QDir::homePath());
    // The last component of a path ("" for an empty path).
    static QString lastPathComponent(const QString &path);

    // A history entry: finish (or start) time in the Chinese date and time form
    // ("2026年12月18日 04:30:14") whatever the system locale, since the window around it is
    // Chinese; then " · " and the trigger. Dates are shown in the local time zone.
    static QString historyTitle(const ScanReport &report);

    // The whole report view for the entry `selected` of a history listing `reports`, with the
    // library's warning on top. An index outside `reports` shows the placeholder.
    static QString render(const std::optional<QString> &warning, const QList<ScanReport> &reports,
                          int selected, const QString &home = QDir::homePath());
    // The same for one report (no placeholder).
    static QString render(const std::optional<QString> &warning, const ScanReport &report,
                          const QString &home = QDir::homePath());
};
