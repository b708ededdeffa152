/*
 * Turns scan reports into plain text. The render() that takes a list checks the selected index,
 * then either falls back to the placeholder or hands that one report to the other render(), which
 * writes the warning, the totals, the category counts and the details in that order. Blocks are
 * joined by single line breaks, so a block that needs a blank line beside it carries an extra
 * break of its own.
 */
#include "ReportText.h"

#include <QStringList>
#include <algorithm>
#include <utility>

const QString ReportText::placeholder = QStringLiteral("选择一个文件夹或启用下载监测，扫描结果会显示在这里。");
const QString ReportText::noReports = QStringLiteral("暂无记录");

namespace {

// Category names in code-point order of their canonical (NFC) forms: the order must not depend
// on the locale, nor on UTF-16 putting characters beyond the BMP before U+E000..U+FFFF.
bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

QString ReportText::abbreviateHome(const QString &path, const QString &home)
{
    // An empty home would make every absolute path match the prefix "/" below, and a home of "/"
    // would turn the root itself into "~".
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString ReportText::lastPathComponent(const QString &path)
{
    QString trimmed = path;
    // Stops at one character so that the root survives: "/a/b//" gives "b" and "///" gives "/".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a slash lastIndexOf gives -1, so the whole text is returned.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// A report that has no finish time is titled by its start time.
QString ReportText::historyTitle(const ScanReport &report)
{
    // A format string, not a locale: QDateTime::toString(format) reads no locale data, and
    // the characters 年月日 are not format letters.
    const QDateTime when = dateToDateTime(report.finished.value_or(report.started)).toLocalTime();
    return when.toString(QStringLiteral("yyyy年M月d日 HH:mm:ss")) + QStringLiteral(" · ") + report.trigger;
}

QString ReportText::render(const std::optional<QString> &warning, const QList<ScanReport> &reports,
                           int selected, const QString &home)
{
    // An index of -1, or one past the end, counts as no selection; the warning still stands above
    // the placeholder.
    if (selected < 0 || selected >= reports.size()) {
        QStringList lines;
        if (warning)
            lines << *warning + QLatin1Char('\n');
        lines << placeholder;
        return lines.join(QLatin1Char('\n'));
    }
    return render(warning, reports.at(selected), home);
}

QString ReportText::render(const std::optional<QString> &warning, const ScanReport &report,
                           const QString &home)
{
    QStringList lines;
    if (warning)
        lines << *warning + QLatin1Char('\n');

    lines << QStringLiteral("检查 ") + QString::number(report.scanned)
            + QStringLiteral(" · 新增 ") + QString::number(report.added)
            + QStringLiteral(" · 更新 ") + QString::number(report.updated)
            + QStringLiteral(" · 重复 ") + QString::number(report.duplicates)
            + QStringLiteral(" · 未变 ") + QString::number(report.unchanged)
            + QStringLiteral(" · 等待 ") + QString::number(report.deferred)
            + QStringLiteral(" · 失败 ") + QString::number(report.failures);

    if (!report.byCategory.isEmpty()) {
        lines << QStringLiteral("\n分类结果");
        // Copied into a list of pairs, because the order wanted is codePointLess and not the
        // container's own.
        QList<std::pair<QString, std::int64_t>> counts;
        for (auto it = report.byCategory.cbegin(); it != report.byCategory.cend(); ++it)
            counts.append({it.key(), it.value()});
        std::sort(counts.begin(), counts.end(),
                  [](const auto &a, const auto &b) { return codePointLess(a.first, b.first); });
        for (const auto &[name, count] : counts)
            lines << QStringLiteral("  ") + name + QStringLiteral("  ") + QString::number(count);
    }

    // Sorted on a copy, as the report is const. Failures come first and the stable partition keeps
    // the report's order within both groups: added A, failed B, added C, failed D is listed as B,
    // D, A, C.
    QList<ScanLine> details = report.details;
    std::stable_partition(details.begin(), details.end(),
                          [](const ScanLine &line) { return line.result == ScanOutcome::Failed; });
    for (const ScanLine &line : details)
        lines << QLatin1Char('\n') + line.result.text() + QStringLiteral("  ") + lastPathComponent(line.path)
                + QLatin1Char('\n') + line.note + QLatin1Char('\n') + abbreviateHome(line.path, home);

    if (report.omitted > 0)
        lines << QStringLiteral("\n另有 ") + QString::number(report.omitted) + QStringLiteral(" 条明细，已计入汇总。");
    return lines.join(QLatin1Char('\n'));
}
