#pragma once

#include "ScanReport.h"

#include <QDir>
#include <QList>
#include <QLocale>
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

    // The locale's short time format, with seconds added when it has none.
    static QString timeFormatWithSeconds(const QLocale &locale);
    // A history entry: finish (or start) time as the locale's short date and time with seconds,
    // then " · " and the trigger. Dates are shown in the local time zone.
    static QString historyTitle(const ScanReport &report, const QLocale &locale = QLocale::system());

    // The whole report view for the entry `selected` of a history listing `reports`, with the
    // library's warning on top. An index outside `reports` shows the placeholder.
    static QString render(const std::optional<QString> &warning, const QList<ScanReport> &reports,
                          int selected, const QString &home = QDir::homePath());
    // The same for one report (no placeholder).
    static QString render(const std::optional<QString> &warning, const ScanReport &report,
                          const QString &home = QDir::homePath());
};
