/*
 * Pins the text that ReportText and PanelText produce, largely by comparing whole strings, so
 * spacing, blank lines and order count as much as the words. The render tests start from
 * summaryOnly and its summaryLine, then add categories, details, a warning or an omitted count to
 * show what each does to the output. The history title tests depend on local time, and one of them
 * changes the default locale, which is shared by the whole process and has to be put back.
 */
#include "PanelText.h"
#include "ReportText.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

const QString home = QStringLiteral("/home/mira");

// The outcome counts add up to the 12 scanned: 3 + 1 + 2 + 4 + 1 + 1. Categories, details and the
// omitted count keep their defaults, which add nothing to the text. summaryLine spells out the
// same counts, so the two have to change together.
ScanReport summaryOnly()
{
    ScanReport report;
    report.started = 700000000;
    report.finished = 700000012;
    report.trigger = QStringLiteral("手动扫描");
    report.scanned = 12;
    report.added = 3;
    report.updated = 1;
    report.duplicates = 2;
    report.unchanged = 4;
    report.deferred = 1;
    report.failures = 1;
    return report;
}

const QString summaryLine = QStringLiteral("检查 12 · 新增 3 · 更新 1 · 重复 2 · 未变 4 · 等待 1 · 失败 1");

} // namespace

TEST(ReportText, NoReportsShowsThePlaceholder)
{
    EXPECT_EQ(ReportText::render(std::nullopt, {}, 0, home),
              QStringLiteral("选择一个文件夹或启用下载监测，扫描结果会显示在这里。"));
    // A warning is shown even when there is no report. Its own line break is kept, and one blank
    // line separates it from what follows.
    EXPECT_EQ(ReportText::render(QStringLiteral("无法保存本地索引，稍后可重试。\n磁盘已满"), {}, 0, home),
              QStringLiteral("无法保存本地索引，稍后可重试。\n磁盘已满\n\n"
                             "选择一个文件夹或启用下载监测，扫描结果会显示在这里。"));
    // An index outside the list, like the placeholder entry, also shows the placeholder.
    EXPECT_EQ(ReportText::render(std::nullopt, {summaryOnly()}, 1, home), ReportText::placeholder);
    EXPECT_EQ(ReportText::render(std::nullopt, {summaryOnly()}, -1, home), ReportText::placeholder);
}

TEST(ReportText, ReportWithoutCategoriesOrDetailsIsTheSummaryAlone)
{
    EXPECT_EQ(ReportText::render(std::nullopt, {summaryOnly()}, 0, home), summaryLine);
}

TEST(ReportText, WarningCategoriesAndFailuresFirst)
{
    ScanReport report = summaryOnly();
    // 脚步 is given first but printed second, because 爆 (U+7206) comes before 脚 (U+811A).
    report.byCategory = {{QStringLiteral("脚步"), 2}, {QStringLiteral("爆炸"), 1}};
    // The input order door, broken, copy, busy comes out as broken, busy, door, copy: failures
    // move to the front, and within each group the given order stays. copy.wav has an empty
    // message, which still takes its line, so each detail is three lines long.
    report.details = {
        {home + QStringLiteral("/Sounds/door.wav"), QStringLiteral("已收录"), QStringLiteral("分类：脚步")},
        {QStringLiteral("/srv/audio/broken.wav"), QStringLiteral("失败"),
         QStringLiteral("系统音频解码器无法打开文件，可能是格式不支持或文件已损坏。")},
        {home + QStringLiteral("/Sounds/copy.wav"), QStringLiteral("重复归并"), QString()},
        {home + QStringLiteral("/Sounds/busy.wav"), QStringLiteral("失败"),
         QStringLiteral("文件还在写入，稍后可以重新扫描。")},
    };
    const QString expected = QStringLiteral(
        "监测失败\n"
        "\n") + summaryLine + QStringLiteral("\n"
        "\n"
        "分类结果\n"
        "  爆炸  1\n"
        "  脚步  2\n"
        "\n"
        "失败  broken.wav\n"
        "系统音频解码器无法打开文件，可能是格式不支持或文件已损坏。\n"
        "/srv/audio/broken.wav\n"
        "\n"
        "失败  busy.wav\n"
        "文件还在写入，稍后可以重新扫描。\n"
        "~/Sounds/busy.wav\n"
        "\n"
        "已收录  door.wav\n"
        "分类：脚步\n"
        "~/Sounds/door.wav\n"
        "\n"
        "重复归并  copy.wav\n"
        "\n"
        "~/Sounds/copy.wav");
    // Index 1 selects the second report. The first has neither categories nor details, so
    // selecting the wrong one would fail the comparison.
    EXPECT_EQ(ReportText::render(QStringLiteral("监测失败"), {summaryOnly(), report}, 1, home), expected);
}

TEST(ReportText, OmittedLinesAreCountedAtTheEnd)
{
    ScanReport report = summaryOnly();
    report.details = {{QStringLiteral("/data/a.wav"), QStringLiteral("已更新"), QStringLiteral("分类：爆炸")}};
    report.omitted = 5;
    EXPECT_EQ(ReportText::render(std::nullopt, report, home),
              summaryLine + QStringLiteral("\n\n已更新  a.wav\n分类：爆炸\n/data/a.wav\n\n另有 5 条明细，已计入汇总。"));
    // With nothing omitted the closing note disappears altogether instead of reporting a zero.
    report.omitted = 0;
    EXPECT_FALSE(ReportText::render(std::nullopt, report, home).contains(QStringLiteral("另有")));
}

TEST(ReportText, CategoriesInCodePointOrder)
{
    ScanReport report;
    // U+FF21 (fullwidth A) sorts before U+1F514 (bell) by code point, after it in UTF-16 units;
    // "é" written decomposed sorts as the composed U+00E9, after "z".
    report.byCategory = {{QString::fromUcs4(U"\U0001F514铃"), 1},
                         {QStringLiteral("\uFF21组"), 2},
                         {QStringLiteral("e\u0301te"), 3},
                         {QStringLiteral("zoo"), 4},
                         {QStringLiteral("Zoo"), 5}};
    const QString text = ReportText::render(std::nullopt, report, home);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The summary, a blank line and the heading take three lines and the five categories take the
    // other five, which is why the comparison below starts at mid(3).
    ASSERT_EQ(lines.size(), 8);
    // The decomposed name is printed just as it was given; the composed form matters only for its
    // place in the order. Upper and lower case are kept apart, with Z (U+005A) before z (U+007A).
    EXPECT_EQ(lines.mid(3), (QStringList{QStringLiteral("  Zoo  5"), QStringLiteral("  zoo  4"),
                                         QStringLiteral("  e\u0301te  3"), QStringLiteral("  \uFF21组  2"),
                                         QString::fromUcs4(U"  \U0001F514铃  1")}));
}

struct HomeCase {
    const char *name;
    QString path;
    QString shown;
};

// Home is replaced only where it is a whole leading part of the path: /home/miranda/a.wav begins
// with the characters of /home/mira, yet it stays unchanged.
class HomeAbbreviation : public ::testing::TestWithParam<HomeCase> {};

TEST_P(HomeAbbreviation, LeadingHomeBecomesTilde)
{
    EXPECT_EQ(ReportText::abbreviateHome(GetParam().path, home), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HomeAbbreviation,
    ::testing::Values(HomeCase{"Inside", QStringLiteral("/home/mira/Downloads/a.wav"), QStringLiteral("~/Downloads/a.wav")},
                      HomeCase{"HomeItself", QStringLiteral("/home/mira"), QStringLiteral("~")},
                      HomeCase{"SiblingWithSamePrefix", QStringLiteral("/home/miranda/a.wav"), QStringLiteral("/home/miranda/a.wav")},
                      HomeCase{"Outside", QStringLiteral("/srv/a.wav"), QStringLiteral("/srv/a.wav")},
                      HomeCase{"HomeInTheMiddle", QStringLiteral("/mnt/home/mira/a.wav"), QStringLiteral("/mnt/home/mira/a.wav")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReportText, LastPathComponent)
{
    EXPECT_EQ(ReportText::lastPathComponent(QStringLiteral("/a/b/c.wav")), QStringLiteral("c.wav"));
    // A trailing slash does not count as an empty last component, so a folder path gives its own
    // name. The bare root has no name to give and is returned as it is.
    EXPECT_EQ(ReportText::lastPathComponent(QStringLiteral("/a/b/")), QStringLiteral("b"));
    EXPECT_EQ(ReportText::lastPathComponent(QStringLiteral("c.wav")), QStringLiteral("c.wav"));
    EXPECT_EQ(ReportText::lastPathComponent(QStringLiteral("/")), QStringLiteral("/"));
}

// The window is Chinese: its history titles read as Chinese dates whatever the locale. Under C
// the system's short form was "18 Dec 2026 04:30:14", under en_US "12/18/26 4:36:12 AM".
TEST(ReportText, HistoryTitleIsTheChineseDateAndTimeThenTrigger)
{
    ScanReport report = summaryOnly();
    // Converting to local time here, as the title does, keeps the expectation valid in whatever
    // time zone the test runs.
    const QDateTime finished = dateToDateTime(*report.finished).toLocalTime();
    const QString expected = QStringLiteral("%1年%2月%3日 %4 · 手动扫描")
                                 .arg(finished.date().year())
                                 .arg(finished.date().month())
                                 .arg(finished.date().day())
                                 .arg(finished.time().toString(QStringLiteral("HH:mm:ss")));
    // A default-constructed QLocale copies the current default, so it has to be taken before the
    // loop changes that default. The loop uses EXPECT, which carries on after a mismatch and
    // therefore still reaches the restoring call.
    const QLocale before;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Chinese, QLocale::China)}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(ReportText::historyTitle(report), expected) << locale.name().toStdString();
    }
    QLocale::setDefault(before);

    // Without a finish time the start time is shown.
    report.finished.reset();
    // Only the time part is looked for here; the date and trigger layout is covered by the full
    // comparison above.
    const QDateTime started = dateToDateTime(report.started).toLocalTime();
    EXPECT_TRUE(ReportText::historyTitle(report).contains(started.time().toString(QStringLiteral("HH:mm:ss"))));
}

// The form itself, for one known local time: months and days without a leading zero, the time
// on the 24-hour clock with seconds.
TEST(ReportText, HistoryTitleForm)
{
    ScanReport report = summaryOnly();
    const QDateTime local(QDate(2026, 3, 8), QTime(4, 30, 14));
    // Starting from a local time and storing it as epoch seconds lets the title convert back to
    // 04:30:14 whatever the machine's time zone is.
    report.finished = dateFromUnix(local.toSecsSinceEpoch(), 0);
    EXPECT_EQ(ReportText::historyTitle(report), QStringLiteral("2026年3月8日 04:30:14 · 手动扫描"));
}

// The first flag is the running stream and the second the checkbox. The checkbox matters only
// while the stream is off: set, it gives 监测未连接, and clear, it gives 监测关闭.
TEST(PanelText, StatusLineWatchLabels)
{
    EXPECT_EQ(PanelText::statusLine(false, false, QStringLiteral("就绪")), QStringLiteral("监测关闭  ·  就绪"));
    EXPECT_EQ(PanelText::statusLine(false, true, QStringLiteral("就绪")), QStringLiteral("监测未连接  ·  就绪"));
    EXPECT_EQ(PanelText::statusLine(true, true, QStringLiteral("正在扫描…")), QStringLiteral("监测已开启  ·  正在扫描…"));
    // The running stream wins over whatever the checkbox shows.
    EXPECT_EQ(PanelText::statusLine(true, false, QStringLiteral("就绪")), QStringLiteral("监测已开启  ·  就绪"));
}

TEST(PanelText, CategoryLine)
{
    EXPECT_EQ(PanelText::categoryLine({}), QStringLiteral("可用分类  "));
    // Only the first text of each entry is shown, so footsteps does not appear. The separator
    // stands between entries, and an empty list leaves just the label with its two trailing
    // spaces.
    EXPECT_EQ(PanelText::categoryLine({{QStringLiteral("爆炸"), {}}, {QStringLiteral("脚步"), QStringLiteral("footsteps")}}),
              QStringLiteral("可用分类  爆炸、脚步"));
}
