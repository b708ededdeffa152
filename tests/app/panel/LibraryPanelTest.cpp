/*
 * Drives a LibraryPanel over a real AudioLibrary whose store and Downloads folder lie in a
 * temporary directory. The tests act through the panel's widgets or by saving a changed state,
 * then compare the library's state with what the panel shows. Saves and scans end later than the
 * calls that start them, so a test calls waitForWrites before reading a saved change and polls
 * busy() before reading a scan's result. Some tests measure the laid-out or rendered window
 * instead: label heights, check box pixels, the scroll position. The shared Appearance and the
 * application font outlive a test, so tests that change them put the old value back.
 */
#include "AudioLibrary.h"
#include "CheckMath.h"
#include "Fonts.h"
#include "LibraryPanel.h"
#include "ManagementBackground.h"
#include "Palette.h"
#include "PanelText.h"
#include "ReportText.h"
#include "TestSupport.h"

#include "Appearance.h"
#include "InterfaceTheme.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <cmath>
#include <memory>

namespace {

Catalog seedCatalog()
{
    Catalog catalog;
    // The order matters: the rule page lists the categories in this order, and a test compares
    // that line word for word.
    catalog.categories = {{QStringLiteral("待试听"), {}}, {QStringLiteral("爆炸"), QStringLiteral("explosion boom")},
                          {QStringLiteral("脚步"), QStringLiteral("footsteps")}};
    catalog.items = {{QStringLiteral("seed-1"), QStringLiteral("远处爆炸"), QStringLiteral("/nonexistent/boom.wav"),
                      QStringLiteral("内置"), QStringLiteral("爆炸"), {}, {}}};
    return catalog;
}

ScanReport reportAt(Date started, const QString &trigger, std::int64_t scanned)
{
    ScanReport report;
    report.started = started;
    // The finish is a fixed 2 after the start, so the start alone identifies a report, and
    // displayedReports() is compared by it.
    report.finished = started + 2;
    report.trigger = trigger;
    report.scanned = scanned;
    return report;
}

// Names of another platform's programs and keys, which no text here may use.
const QStringList otherPlatformWords = {QStringLiteral("Finder"), QStringLiteral("访达"), QStringLiteral("macOS"),
                                        QStringLiteral("Spotlight"), QStringLiteral("Explorer"),
                                        QStringLiteral("资源管理器"), QStringLiteral("⌘")};

// Every text a user can read in `root`: labels, buttons and their tooltips, menus, editors.
QStringList visibleTexts(const QWidget &root)
{
    QStringList texts{root.windowTitle()};
    // findChildren searches all levels and includes hidden widgets, so the page that is not
    // displayed is covered too. It leaves out `root` itself, whose title was taken above.
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        texts << widget->toolTip() << widget->windowTitle();
        if (auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
        if (auto *editor = qobject_cast<const QPlainTextEdit *>(widget))
            texts << editor->toPlainText() << editor->placeholderText();
        if (auto *menu = qobject_cast<const QComboBox *>(widget))
            for (int i = 0; i < menu->count(); ++i)
                texts << menu->itemText(i);
    }
    // A null QString equals an empty one, so this removes both kinds.
    texts.removeAll(QString());
    return texts;
}

// The advances of every printable ASCII character as `font` renders them.
QSet<qreal> distinctAdvances(const QFont &font)
{
    const QFontMetricsF metrics(font);
    QSet<qreal> advances;
    // Covers 0x21 to 0x7E, which leaves out the space. Rounding to 1/64 keeps floating-point noise
    // from splitting equal widths: 7.2 becomes 461/64. A face with one width for all of them gives
    // a set of size 1.
    for (char c = 0x21; c < 0x7F; ++c)
        advances.insert(std::round(metrics.horizontalAdvance(QLatin1Char(c)) * 64) / 64);
    return advances;
}

// A library in a temporary folder, with the panel following it through the library's signals.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        downloads = dir.filePath(QStringLiteral("Downloads"));
        ASSERT_TRUE(QDir().mkpath(downloads));
        makeLibrary(dir.filePath(QStringLiteral("store/library.json")));
    }

    void TearDown() override
    {
        // A pass still running would report back into a destroyed library.
        if (library)
            waitUntil([&] { return !library->busy(); }, 30000);
        // The panel was built on a reference to the library, so it has to go first.
        panel.reset();
        library.reset();
    }

    void makeLibrary(const QString &store)
    {
        // The assignment destroys the previous library at once. A test that calls this again must
        // reset the panel beforehand, or the old panel would be left referring to a destroyed
        // library.
        library = std::make_unique<AudioLibrary>(seedCatalog(), store, downloads);
        panel = std::make_unique<LibraryPanel>(*library);
        // Qt's chooser, never whatever desktop the tests run on.
        panel->setPortalBus(QDBusConnection(QStringLiteral("quorl-test-no-bus")));
    }

    QString folder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    void saveSettings(const std::function<void(AudioState &)> &change)
    {
        // Edits a copy and saves it whole, which bypasses the library's own operations: a changed
        // setting is stored, but what it normally starts, such as the watch, is not. The explicit
        // refresh brings the panel up to date before the caller's next check.
        AudioState next = library->state();
        change(next);
        ASSERT_TRUE(library->save(next));
        panel->refresh();
    }

    QStringList folderEntries() const
    {
        QStringList titles;
        for (int i = 0; i < panel->folders()->count(); ++i)
            titles << panel->folders()->itemText(i);
        return titles;
    }

    // Reads the item's data, which is the absolute path, while folderEntries() gives the displayed
    // text with home shortened. The placeholder has no data and gives an empty string.
    QString selectedFolder() const { return panel->folders()->currentData().toString(); }

    void pick(QComboBox *menu, int index)
    {
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user. Emitting it by hand makes this act like such a choice.
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    }

    QLabel *labelStartingWith(const QString &prefix) const
    {
        // Finds labels on the hidden page as well, so a match does not mean the label is visible.
        // Gives null when nothing matches.
        for (QLabel *label : panel->findChildren<QLabel *>())
            if (label->text().startsWith(prefix))
                return label;
        return nullptr;
    }

    // Declared first and so destroyed last: the folder is removed after the panel and the library
    // that use it.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/quorl-panel-XXXXXX")};
    QString downloads;
    std::unique_ptr<AudioLibrary> library;
    std::unique_ptr<LibraryPanel> panel;
};

} // namespace

TEST_F(PanelTest, BuildsBothPagesWithTheFirstShown)
{
    // An assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(panel->tabItems().size(), 2);
    EXPECT_EQ(panel->tabItems()[0].identifier, QStringLiteral("scan"));
    EXPECT_EQ(panel->tabItems()[0].label, QStringLiteral("扫描与监测"));
    EXPECT_EQ(panel->tabItems()[1].identifier, QStringLiteral("rules"));
    EXPECT_EQ(panel->tabItems()[1].label, QStringLiteral("分类规则"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("音频管理"));
    EXPECT_TRUE(panel->isWindow());
    // The hint layout test further down uses this minimum width and the opening width below, 530
    // and 715, so a change to either belongs there too.
    EXPECT_EQ(panel->minimumSize(), QSize(530, 440));
    EXPECT_EQ(panel->size(), QSize(715, 585));
    EXPECT_EQ(panel->displayedTab(), 0);
    EXPECT_EQ(panel->section()->currentText(), QStringLiteral("扫描与监测"));
    EXPECT_EQ(panel->section()->accessibleName(), QStringLiteral("音频管理页面"));
    EXPECT_EQ(panel->section()->width(), 158);
    EXPECT_EQ(panel->scanButton()->text(), QStringLiteral("立即扫描"));
    EXPECT_EQ(panel->chooseButton()->text(), QStringLiteral("选择文件夹并扫描…"));
    EXPECT_EQ(panel->removeButton()->text(), QStringLiteral("移除扫描目录"));
    EXPECT_EQ(panel->watch()->text(), QStringLiteral("监测下载目录"));
    EXPECT_TRUE(panel->report()->isReadOnly());
    EXPECT_FALSE(panel->ruleEditor()->isReadOnly());
    EXPECT_NE(labelStartingWith(QStringLiteral("扫描已选目录；没有选目录时扫描「下载」。")), nullptr);
    EXPECT_NE(labelStartingWith(QStringLiteral("应用打开时监测下载目录及其子目录。")), nullptr);
}

TEST_F(PanelTest, PageSwitcherAndDisplay)
{
    pick(panel->section(), 1);
    EXPECT_EQ(panel->tabs()->currentIndex(), 1);
    // The page can change from the switcher, as above, or from display(). Either way the stacked
    // pages and the switcher have to agree afterwards.
    panel->display(0);
    EXPECT_EQ(panel->tabs()->currentIndex(), 0);
    EXPECT_EQ(panel->section()->currentIndex(), 0);
    panel->display(1);
    EXPECT_EQ(panel->section()->currentText(), QStringLiteral("分类规则"));
}

TEST_F(PanelTest, ShowingTwiceKeepsOneWindowWithItsPage)
{
    panel->showWindow();
    panel->display(1);
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    // A refresh while the window is closed must not send it back to the first page.
    panel->refresh();
    panel->showWindow();
    panel->showWindow();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->displayedTab(), 1);
    // The fixture builds a single panel, so a second top-level one could come only from
    // showWindow() creating it.
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<LibraryPanel *>(widget) != nullptr ? 1 : 0;
    EXPECT_EQ(windows, 1);
}

TEST_F(PanelTest, FolderMenuWithoutFolders)
{
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("还未添加扫描目录")});
    // Missing item data is what tells the placeholder from an entry for a real folder.
    EXPECT_FALSE(panel->folders()->itemData(0).isValid());
    EXPECT_FALSE(panel->folders()->isEnabled());
    EXPECT_FALSE(panel->removeButton()->isEnabled());
    // Removing with the placeholder selected does nothing.
    const AudioState before = library->state();
    // Called directly because the button is disabled, and a click on a disabled button does
    // nothing.
    panel->removeFolder();
    EXPECT_EQ(library->state(), before);
}

TEST_F(PanelTest, FolderMenuListsFoldersWithHomeAsTilde)
{
    // This folder is not created here: the menu lists what the settings hold. The second one lies
    // in the test's temporary folder and is expected in full.
    const QString inHome = testHome() + QStringLiteral("/Sounds/Foley");
    const QString outside = folder(QStringLiteral("library"));
    saveSettings([&](AudioState &s) { s.settings.folders = {inHome, outside}; });

    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("~/Sounds/Foley"), outside}));
    EXPECT_EQ(panel->folders()->itemData(0).toString(), inHome);
    EXPECT_EQ(panel->folders()->itemData(0, Qt::ToolTipRole).toString(), inHome);
    EXPECT_EQ(panel->folders()->currentIndex(), 0);
    EXPECT_TRUE(panel->folders()->isEnabled());
    EXPECT_TRUE(panel->removeButton()->isEnabled());

    // The absolute path is what reaches the library.
    panel->removeFolder();
    library->waitForWrites();
    EXPECT_EQ(library->state().settings.folders, QStringList{outside});
    EXPECT_EQ(folderEntries(), QStringList{outside});
}

TEST_F(PanelTest, FolderSelectionSurvivesRefreshAndAddingButNotRemoval)
{
    // The letters leave a gap for b, which is added later in front of the selected c.
    const QString a = folder(QStringLiteral("a")), c = folder(QStringLiteral("c")), e = folder(QStringLiteral("e"));
    saveSettings([&](AudioState &s) { s.settings.folders = {a, c, e}; });
    pick(panel->folders(), 1);
    ASSERT_EQ(selectedFolder(), c);

    panel->refresh();
    EXPECT_EQ(selectedFolder(), c);

    // The selection follows the path, not the position: c moves from index 1 to 2, and keeping
    // index 1 would select b.
    const QString b = folder(QStringLiteral("b"));
    saveSettings([&](AudioState &s) { s.settings.folders = {a, b, c, e}; });
    EXPECT_EQ(panel->folders()->count(), 4);
    EXPECT_EQ(selectedFolder(), c);

    // Taking c out of a, b, c, e moves e into its place, yet the selection goes to the first
    // entry, not to that neighbour.
    panel->removeFolder();
    library->waitForWrites();
    EXPECT_EQ(library->state().settings.folders, (QStringList{a, b, e}));
    EXPECT_EQ(panel->folders()->currentIndex(), 0);
    EXPECT_EQ(selectedFolder(), a);

    saveSettings([&](AudioState &s) { s.settings.folders.clear(); });
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("还未添加扫描目录")});
    EXPECT_FALSE(panel->removeButton()->isEnabled());
}

TEST_F(PanelTest, StatusLineShowsTheWatchState)
{
    EXPECT_EQ(panel->status()->text(), QStringLiteral("监测关闭  ·  就绪"));
    EXPECT_EQ(panel->status()->toolTip(), downloads);
    EXPECT_FALSE(panel->watch()->isChecked());

    // Asked for in the settings, but the watch was never started.
    saveSettings([](AudioState &s) { s.settings.watchDownloads = true; });
    // The check box shows the setting, while the status line shows whether the watch really runs.
    // That gives a third state beside on and off.
    EXPECT_TRUE(panel->watch()->isChecked());
    EXPECT_EQ(panel->status()->text(), QStringLiteral("监测未连接  ·  就绪"));

    // Cleared first so that the click below turns the watch on; on a checked box it would turn it
    // off.
    saveSettings([](AudioState &s) { s.settings.watchDownloads = false; });
    panel->watch()->click();
    library->waitForWrites();
    ASSERT_TRUE(library->watching());
    EXPECT_TRUE(library->state().settings.watchDownloads);
    // Only the front of the line is compared, because turning the watch on can start a pass whose
    // progress fills the rest.
    EXPECT_TRUE(panel->status()->text().startsWith(QStringLiteral("监测已开启  ·  ")));
    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }, 30000));

    panel->watch()->click();
    library->waitForWrites();
    EXPECT_FALSE(library->watching());
    EXPECT_FALSE(library->state().settings.watchDownloads);
    EXPECT_TRUE(panel->status()->text().startsWith(QStringLiteral("监测关闭  ·  ")));
}

TEST_F(PanelTest, ButtonsAreDisabledWhileAScanRuns)
{
    // No events are processed between the click and the checks below, so the click itself must
    // mark the library busy and disable the buttons.
    panel->scanButton()->click();
    ASSERT_TRUE(library->busy());
    EXPECT_FALSE(panel->scanButton()->isEnabled());
    EXPECT_FALSE(panel->saveButton()->isEnabled());
    EXPECT_FALSE(panel->saveAndScanButton()->isEnabled());
    // Loading the example only fills the editor, and choosing folders only opens a chooser, so
    // both stay available during a scan.
    EXPECT_TRUE(panel->loadExampleButton()->isEnabled());
    EXPECT_TRUE(panel->chooseButton()->isEnabled());
    EXPECT_TRUE(panel->status()->text().contains(QStringLiteral("正在扫描…")));

    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }, 30000));
    EXPECT_TRUE(panel->scanButton()->isEnabled());
    EXPECT_TRUE(panel->saveButton()->isEnabled());
    EXPECT_TRUE(panel->saveAndScanButton()->isEnabled());
    // Nothing was put into Downloads, so the scan adds 0.
    EXPECT_TRUE(panel->status()->text().startsWith(QStringLiteral("监测关闭  ·  扫描完成 · 新增 0")));
}

TEST_F(PanelTest, HistoryWithoutReports)
{
    ASSERT_EQ(panel->history()->count(), 1);
    EXPECT_EQ(panel->history()->itemText(0), QStringLiteral("暂无记录"));
    // The placeholder is a menu entry with no report behind it, so the menu has one entry while
    // the list of reports is empty.
    EXPECT_TRUE(panel->displayedReports().isEmpty());
    EXPECT_EQ(panel->report()->toPlainText(), ReportText::placeholder);
}

TEST_F(PanelTest, HistoryKeepsAnOlderChoiceUntilANewReportArrives)
{
    // Newest first, the order in which the menu is expected to list them. The scanned counts 7 and
    // 3 differ so that the displayed text shows which report is selected.
    const QList<ScanReport> reports = {reportAt(700000200, QStringLiteral("手动扫描"), 7),
                                       reportAt(700000100, QStringLiteral("手动选择目录"), 3)};
    saveSettings([&](AudioState &s) { s.recentReports = reports; });
    ASSERT_EQ(panel->history()->count(), 2);
    EXPECT_EQ(panel->history()->itemText(0), ReportText::historyTitle(reports[0]));
    EXPECT_EQ(panel->history()->itemText(1), ReportText::historyTitle(reports[1]));
    EXPECT_EQ(panel->displayedReports(), (QList<Date>{700000200, 700000100}));
    EXPECT_EQ(panel->report()->toPlainText(), ReportText::render(std::nullopt, reports[0]));

    // The older report scanned 3, so its text begins with that count. The refresh below must leave
    // this choice alone.
    pick(panel->history(), 1);
    EXPECT_TRUE(panel->report()->toPlainText().startsWith(QStringLiteral("检查 3 ")));
    panel->refresh();
    EXPECT_EQ(panel->history()->currentIndex(), 1);
    EXPECT_TRUE(panel->report()->toPlainText().startsWith(QStringLiteral("检查 3 ")));

    // A scan adds a report: the menu goes back to the newest.
    panel->scanNow();
    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }, 30000));
    // Stops the test on a wrong count, since the newest report is read by index below. The scan's
    // report goes in front of the two saved ones, which makes 3.
    ASSERT_EQ(library->state().recentReports.size(), 3);
    EXPECT_EQ(panel->history()->count(), 3);
    EXPECT_EQ(panel->history()->currentIndex(), 0);
    EXPECT_EQ(panel->report()->toPlainText(), ReportText::render(std::nullopt, library->state().recentReports[0]));
    EXPECT_TRUE(panel->history()->itemText(0).endsWith(QStringLiteral(" · 手动扫描")));
}

TEST_F(PanelTest, WarningShowsAboveTheReportOnEveryRefresh)
{
    // A store whose folder cannot be made: every save fails and leaves a warning.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    // An empty regular file takes the name that the store's folder would need, so that folder
    // cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The panel has to go before makeLibrary replaces the library it refers to.
    panel.reset();
    makeLibrary(dir.filePath(QStringLiteral("blocker/library.json")));
    EXPECT_EQ(panel->report()->toPlainText(), ReportText::placeholder);

    // The folder is not in the settings, but the request still leads to a write. That write fails
    // and leaves the warning.
    library->removeFolder(QStringLiteral("/nowhere"));
    library->waitForWrites();
    ASSERT_TRUE(library->warning().has_value());
    panel->refresh();
    EXPECT_TRUE(panel->report()->toPlainText().startsWith(QStringLiteral("无法保存本地索引，稍后可重试。\n")));
    // The warning stands above the usual text, separated by a blank line, and does not replace it.
    EXPECT_TRUE(panel->report()->toPlainText().endsWith(QStringLiteral("\n\n") + ReportText::placeholder));
}

TEST_F(PanelTest, InvalidRulesAreShownInRedAndKeepTheText)
{
    // Resolved for the theme the panel has now, so the comparisons hold whether the tests run in
    // light or dark.
    const QString secondary = Palette::secondary.resolve(themeFor(panel.get())).name();
    const int revision = int(library->state().settings.revision);
    // Well-formed JSON, but a single object where an array of rules is expected, so it is refused
    // for its shape and not for its syntax.
    const QString text = QStringLiteral("{\"category\": \"爆炸\"}");
    panel->ruleEditor()->setPlainText(text);
    // Uses the button that saves and scans, to show that refused rules stop both steps: the
    // revision stays, no scan starts and no report appears.
    panel->saveAndScanButton()->click();

    EXPECT_EQ(panel->ruleMessage()->text(), QStringLiteral("请输入由规则对象组成的 JSON 数组。"));
    EXPECT_TRUE(panel->ruleMessageIsError());
    EXPECT_NE(panel->ruleMessage()->palette().color(QPalette::WindowText).name(), secondary);
    // The refused text stays in the editor so that the user can correct it.
    EXPECT_EQ(panel->ruleEditor()->toPlainText(), text);
    EXPECT_EQ(library->state().settings.revision, revision);
    EXPECT_FALSE(library->busy());
    EXPECT_TRUE(library->state().recentReports.isEmpty());

    // A later successful save turns the message back to the secondary colour.
    panel->ruleEditor()->setPlainText(QStringLiteral("[{\"nameContains\":[\"boom\"],\"category\":\"爆炸\"}]"));
    panel->saveButton()->click();
    library->waitForWrites();
    EXPECT_EQ(panel->ruleMessage()->text(), QStringLiteral("已保存。下次扫描时应用。"));
    EXPECT_FALSE(panel->ruleMessageIsError());
    EXPECT_EQ(panel->ruleMessage()->palette().color(QPalette::WindowText).name(), secondary);
    // After a successful save the editor shows the rules as the library writes them out, so the
    // text differs from the compact line typed above.
    EXPECT_EQ(panel->ruleEditor()->toPlainText(), library->rulesJSON());
    EXPECT_NE(panel->ruleEditor()->toPlainText(), QStringLiteral("[{\"nameContains\":[\"boom\"],\"category\":\"爆炸\"}]"));
    // Counted from before the refused attempt, so plus 1 means that only the successful save
    // raised the revision.
    EXPECT_EQ(library->state().settings.revision, revision + 1);
    EXPECT_FALSE(library->busy());
}

TEST_F(PanelTest, SaveAndRescanStartsAScan)
{
    // An empty array is a valid set of rules, so this save goes through.
    panel->ruleEditor()->setPlainText(QStringLiteral("[]"));
    panel->saveAndScanButton()->click();
    library->waitForWrites();
    EXPECT_EQ(panel->ruleMessage()->text(), QStringLiteral("已保存，正在重扫。"));
    // waitForWrites covers the save, not the scan, which must still be under way here.
    EXPECT_TRUE(library->busy());
    EXPECT_FALSE(panel->saveAndScanButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }, 30000));
    ASSERT_EQ(library->state().recentReports.size(), 1);
    // A rescan from the rule page is recorded with the same trigger as one started by scanNow().
    EXPECT_EQ(library->state().recentReports[0].trigger, QStringLiteral("手动扫描"));
}

TEST_F(PanelTest, RulePageTextsAndExample)
{
    QLabel *categories = labelStartingWith(QStringLiteral("可用分类"));
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->text(), QStringLiteral("可用分类  待试听、爆炸、脚步"));
    EXPECT_NE(labelStartingWith(QStringLiteral("按顺序使用第一条命中的规则。")), nullptr);
    EXPECT_EQ(panel->ruleMessage()->text(), QStringLiteral("规则保存在本机。选「保存并重扫」可应用到扫描范围内的旧条目。"));
    EXPECT_EQ(panel->ruleEditor()->toPlainText(), library->rulesJSON());

    const AudioState before = library->state();
    // Not valid JSON, so the example has to replace the text without the old text being parsed or
    // saved first.
    panel->ruleEditor()->setPlainText(QStringLiteral("[ unsaved"));
    panel->loadExampleButton()->click();
    EXPECT_EQ(panel->ruleEditor()->toPlainText(), ScanRule::exampleJSON);
    EXPECT_EQ(panel->ruleMessage()->text(), QStringLiteral("示例已载入编辑区。点击保存后才会使用。"));
    EXPECT_EQ(library->state(), before);
    // What the window shows, the example included, names no other platform's programs (the
    // stored key "finderTags" is a key of the rule format, not a name).
    const QStringList texts = visibleTexts(*panel);
    // The texts include the example now in the editor and those of the page that is not displayed.
    for (const QString &foreign : otherPlatformWords)
        for (const QString &text : texts)
            EXPECT_FALSE(text.contains(foreign)) << text.toStdString();

    // Closing and reopening keeps the unsaved example; a refresh never re-reads the rules.
    panel->showWindow();
    panel->close();
    panel->refresh();
    panel->showWindow();
    EXPECT_EQ(panel->ruleEditor()->toPlainText(), ScanRule::exampleJSON);
}

// The editor draws the rules at one width on any machine: measured on what it renders, since Qt
// calls some monospaced faces proportional (Noto Sans Mono, GNOME's "monospace").
TEST_F(PanelTest, RuleEditorDrawsEveryCharacterAtOneWidth)
{
    // First looks for a family on this machine that can pass the measurement at all. Without one
    // the test is skipped, as no choice of editor font could succeed.
    bool anyFaceCan = false;
    for (const QString &family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(12);
        // Qt silently substitutes another face for one it cannot provide, so a family counts only
        // if the resolved font bears its own name.
        if (QFontInfo(font).family() == family && distinctAdvances(font).size() == 1) {
            anyFaceCan = true;
            break;
        }
    }
    if (!anyFaceCan)
        GTEST_SKIP() << "no face on this machine draws ASCII at one width";
    const QFont editorFont = panel->ruleEditor()->font();
    EXPECT_EQ(distinctAdvances(editorFont).size(), 1) << QFontInfo(editorFont).family().toStdString();
    // The first family depends on what the machine has and is left out. The fallbacks for Chinese
    // text after it are fixed.
    EXPECT_EQ(editorFont.families().mid(1),
              (QStringList{QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC")}));
}

TEST_F(PanelTest, FolderChooserOnlyAddsAConfirmedChoice)
{
    panel->showWindow();
    panel->chooseFolders();
    // chooseFolders() returns while the chooser is still open, so the test can inspect and operate
    // it.
    QFileDialog *chooser = panel->folderChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("选择音频文件夹"));
    EXPECT_EQ(chooser->labelText(QFileDialog::Accept), QStringLiteral("扫描"));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
    // Canonical paths are compared so that a temporary directory reached through a symbolic link
    // still matches.
    EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(downloads).canonicalPath());
    for (auto *view : chooser->findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view)) {
            // In Directory mode Qt's dialog lets the user pick a single folder unless its views
            // are switched to extended selection, which the last part of this test relies on.
            EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        }
    }

    // Asking again while it is open gives the same chooser.
    panel->chooseFolders();
    EXPECT_EQ(panel->folderChooser(), chooser);

    const AudioState before = library->state();
    // Once rejected, the panel no longer gives out this chooser, so the pointer must be fetched
    // again before its next use.
    chooser->reject();
    EXPECT_EQ(panel->folderChooser(), nullptr);
    EXPECT_EQ(library->state(), before);
    EXPECT_FALSE(library->busy());

    const QString chosen = folder(QStringLiteral("Downloads/Foley"));
    panel->chooseFolders();
    chooser = panel->folderChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->selectFile(chosen);
    // The cast is needed because accept() is protected in QFileDialog but public in QDialog; the
    // virtual call still runs the QFileDialog version.
    static_cast<QDialog *>(chooser)->accept(); // the chooser's own accept, as its button calls it
    library->waitForWrites();
    EXPECT_EQ(library->state().settings.folders, QStringList{chosen});
    EXPECT_EQ(selectedFolder(), chosen);
    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }, 30000));
    ASSERT_EQ(library->state().recentReports.size(), 1);
    EXPECT_EQ(library->state().recentReports[0].trigger, QStringLiteral("手动选择目录"));

    // Several folders picked at once all reach the library.
    const QString ambience = folder(QStringLiteral("Downloads/Ambience"));
    const QString weapons = folder(QStringLiteral("Downloads/Weapons"));
    panel->chooseFolders();
    chooser = panel->folderChooser();
    ASSERT_NE(chooser, nullptr);
    // The model and the view named listView are internals of Qt's own dialog. They are found here
    // because the fixture gave the panel an unconnected portal bus.
    auto *model = chooser->findChild<QFileSystemModel *>();
    auto *list = chooser->findChild<QListView *>(QStringLiteral("listView"));
    ASSERT_NE(model, nullptr);
    ASSERT_NE(list, nullptr);
    // The model reads directories in the background, so the new folders may have no index yet when
    // the chooser opens.
    ASSERT_TRUE(waitUntil([&] { return model->index(weapons).isValid() && model->index(ambience).isValid(); }));
    // Select without Clear adds to the selection, so the second call keeps the folder chosen by
    // the first.
    list->selectionModel()->select(model->index(ambience), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(model->index(weapons), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    static_cast<QDialog *>(chooser)->accept();
    library->waitForWrites();
    // Foley was added earlier but stands between the two new folders, so the list is not in the
    // order of adding.
    EXPECT_EQ(library->state().settings.folders, (QStringList{ambience, chosen, weapons}));
    ASSERT_TRUE(waitUntil([&] { return !library->busy(); }, 30000));
    ASSERT_EQ(library->state().recentReports.size(), 2);
    // The scan covers the two folders just picked and leaves out Foley, although it is in the
    // settings as well.
    EXPECT_EQ(library->state().recentReports[0].folders, (QStringList{ambience, weapons}));
}

TEST_F(PanelTest, SecondaryTextFollowsTheAppearance)
{
    Appearance &appearance = Appearance::shared();
    const QString before = appearance.applicationOverride();
    // Reads the palette anew on each call, as the colour can change while waitUntil is polling.
    const auto colorOf = [&] { return panel->ruleMessage()->palette().color(QPalette::WindowText); };

    appearance.setApplicationOverride(darkAppearanceName);
    EXPECT_TRUE(waitUntil([&] { return colorOf() == Palette::secondary.resolve(InterfaceTheme::dark); }, 2000));
    appearance.setApplicationOverride(lightAppearanceName);
    EXPECT_TRUE(waitUntil([&] { return colorOf() == Palette::secondary.resolve(InterfaceTheme::light); }, 2000));
    // The override belongs to the shared Appearance and would otherwise carry over into the tests
    // that follow.
    appearance.setApplicationOverride(before);
}

namespace {

// Pending layout work on the shown window, done now.
void settle()
{
    // Handling one layout request can post another, for example when a label's new height changes
    // its parent's layout. Four passes let such chains run out while keeping the loop bounded.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The view after `view` in the column that holds it.
QWidget *nextInColumn(QWidget *view)
{
    // Works for a widget placed directly in its parent's own box layout. In a nested layout
    // indexOf gives -1 and the result is null.
    auto *column = view->parentWidget() ? qobject_cast<QBoxLayout *>(view->parentWidget()->layout()) : nullptr;
    if (!column)
        return nullptr;
    const int at = column->indexOf(view);
    QLayoutItem *next = at >= 0 ? column->itemAt(at + 1) : nullptr;
    // Null as well when `view` is the last item or is followed by a spacer or a nested layout,
    // which have no widget.
    return next ? next->widget() : nullptr;
}

} // namespace

// The hint lines are exactly as tall as their wrapped text: a hint that fits in one line takes
// one line, with no empty line reserved below it, and the column keeps 9 between it and the next view.
TEST_F(PanelTest, WrappingHintsTakeTheHeightOfTheirTextAndKeepTheColumnSpacing)
{
    struct Hint {
        int page;
        const char *prefix;
        int lines; // at either width below
    };
    // The counts must hold at both widths tried below, so a change to one of these texts may need
    // a new count here.
    const Hint hints[] = {
        {0, "扫描已选目录；没有选目录时扫描「下载」。", 1},
        {0, "应用打开时监测下载目录及其子目录。", 1},
        {1, "按顺序使用第一条命中的规则。", 2},
        {1, "可用分类", 1},
        {1, "规则保存在本机。", 1},
    };
    // The program's own fonts: its Han fallback makes a line taller than the first family's.
    struct ApplicationFont {
        // Member initialisers run before the constructor's body, so this holds the font from
        // before the installation. The destructor restores it even when an assertion ends the test
        // early.
        QFont before = QApplication::font();
        ApplicationFont() { Fonts::installApplicationFont(); }
        ~ApplicationFont() { QApplication::setFont(before); }
    } applicationFont;
    // Built anew after the font is installed, so that all its widgets are created with that font.
    panel = std::make_unique<LibraryPanel>(*library);
    panel->showWindow();
    // The opening width, and the narrowest the window allows.
    for (const int width : {715, 530}) {
        panel->resize(width, 585);
        for (const Hint &hint : hints) {
            SCOPED_TRACE(std::to_string(width) + " " + hint.prefix);
            // The label must be on the displayed page to be laid out and visible, which the
            // assertion below checks.
            panel->display(hint.page);
            settle();
            QLabel *label = labelStartingWith(QString::fromUtf8(hint.prefix));
            ASSERT_NE(label, nullptr);
            ASSERT_TRUE(label->isVisible());
            const QFontMetrics metrics(label->font());
            // One line of this text: its height unwrapped (the Han fallback font sets it).
            const int line = metrics.boundingRect(QRect(0, 0, 100000, 1000), 0, label->text()).height();
            // Measures the wrapped text at the width the label really has for it, so the expected
            // height follows the window's width.
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000),
                                                       Qt::TextWordWrap, label->text());
            EXPECT_EQ(label->height(), wrapped.height());
            // Rounded because the height of two lines need not be exactly twice that of one: 35
            // over 17 is 2.06 and counts as 2.
            EXPECT_EQ(qRound(double(label->height()) / line), hint.lines);
            if (hint.lines == 1) {
                // For a single line the heights must match exactly, which catches a few spare
                // pixels that the rounding above would hide.
                EXPECT_EQ(label->height(), line);
            }
            QWidget *next = nextInColumn(label);
            ASSERT_NE(next, nullptr);
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A label at
            // top 10 with height 17 has bottom 26; with the next view at 36, the gap is 36 - 26 -
            // 1 = 9.
            EXPECT_EQ(next->geometry().top() - label->geometry().bottom() - 1, 9);
        }
    }
}

// An unchecked check box stays visible in both themes: its edge has at least 3:1 against the
// window colour it sits on (non-text contrast), measured on the rendered window.
TEST_F(PanelTest, CheckBoxEdgeStandsOutInBothThemes)
{
    Appearance &appearance = Appearance::shared();
    const QString before = appearance.applicationOverride();
    panel->showWindow();
    panel->display(0);
    QCheckBox *box = panel->watch();
    box->setChecked(false);
    // A focused box may be drawn with a different edge, and the plain one is to be measured.
    box->clearFocus();
    settle();

    for (const QString &name : {lightAppearanceName, darkAppearanceName}) {
        SCOPED_TRACE(name.toStdString());
        appearance.setApplicationOverride(name);
        const InterfaceTheme theme = themeOfAppearance(name);
        settle();
        // Stops the test if the override has not reached the box, because the pixels would then
        // belong to the other theme.
        ASSERT_EQ(themeFor(box), theme);

        QStyleOptionButton option;
        option.initFrom(box);
        // The style gives the indicator relative to the check box, while the picture below is of
        // the panel's content, so the rectangle is moved into the content's coordinates.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                    .translated(box->mapTo(panel->content(), QPoint(0, 0)));
        ASSERT_GT(indicator.width(), 4);
        const QImage image = panel->content()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The picture is in device pixels and the geometry in logical ones. At a ratio of 2, the
        // point at x = 10 is read at 20.
        const qreal scale = image.devicePixelRatio();
        const auto pixel = [&](int x, int y) { return image.pixelColor(qRound(x * scale), qRound(y * scale)); };

        // The window behind the box, just left of the indicator.
        const QColor window = pixel(indicator.left() - 3, indicator.center().y());
        // Confirms that the sample really hit the window's background; otherwise the contrast
        // below would be measured against something else.
        EXPECT_EQ(window, Palette::canvas.resolve(theme));
        // The middle of each of the four edges.
        const QColor edges[] = {pixel(indicator.center().x(), indicator.top()),
                                pixel(indicator.center().x(), indicator.bottom()),
                                pixel(indicator.left(), indicator.center().y()),
                                pixel(indicator.right(), indicator.center().y())};
        for (const QColor &edge : edges) {
            EXPECT_GE(CheckMath::contrast(edge, window), 3.0)
                << edge.name().toStdString() << " on " << window.name().toStdString();
        }
        // The colour itself meets the mark against the window and the field colours.
        EXPECT_GE(CheckMath::contrast(Appearance::indicatorEdge.resolve(theme), Palette::canvas.resolve(theme)), 3.0);
        // The palette values are checked apart from the drawing, which also covers the field
        // colour that no sampled pixel is compared with.
        EXPECT_GE(CheckMath::contrast(Appearance::indicatorEdge.resolve(theme), Palette::paper.resolve(theme)), 3.0);
    }
    appearance.setApplicationOverride(before);
}

// A pass's progress redraws the status line only: a report the user has scrolled stays where it
// is, with or without a warning above it. A warning that appears is shown at once.
TEST_F(PanelTest, ProgressLeavesTheReportWhereTheReaderScrolledIt)
{
    ScanReport report = reportAt(700000200, QStringLiteral("手动扫描"), 300);
    // Enough lines to make the report taller than its view, so that there is something to scroll.
    for (int i = 0; i < 300; ++i)
        report.details.append(ScanLine{QStringLiteral("/sounds/%1.wav").arg(i), ScanOutcome(ScanOutcome::Added), QString()});
    saveSettings([&](AudioState &s) { s.recentReports = {report}; });
    panel->showWindow();
    settle();
    QScrollBar *bar = panel->report()->verticalScrollBar();
    // Makes sure that half the range is well above 0: a maximum of 11 would already give 5.
    ASSERT_GT(bar->maximum(), 10);

    const auto progressKeepsTheReport = [&](const char *when) {
        SCOPED_TRACE(when);
        // The middle differs from the top, where setting the text anew would put the bar, so a
        // rewritten report shows up as a moved bar.
        bar->setValue(bar->maximum() / 2);
        const int scrolled = bar->value();
        ASSERT_GT(scrolled, 0);
        const QString text = panel->report()->toPlainText();
        const QString status = panel->status()->text();
        // What the library sends for every progress step of a pass.
        for (const qint64 scanned : {10, 20, 30}) {
            // Sent by hand while no pass runs. The library's own state does not move, so redrawing
            // the status line must give the same text as before.
            emit library->scanProgressed(scanned);
            emit library->statusChanged();
        }
        EXPECT_EQ(bar->value(), scrolled);
        EXPECT_EQ(panel->report()->toPlainText(), text);
        EXPECT_EQ(panel->status()->text(), status);
    };
    progressKeepsTheReport("without a warning");

    // The store's folder becomes a file: the next save fails and leaves a warning. (The snapshot
    // of the state saved above, written in the background, is done first.)
    library->waitForSnapshot();
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    // With the folder gone, an empty file takes its name, so the library can neither write into it
    // nor make it again.
    ASSERT_TRUE(QDir(storeFolder).removeRecursively());
    QFile blocker(storeFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    library->setWatchDownloads(true);
    library->waitForWrites();
    ASSERT_TRUE(library->warning().has_value());
    // There is no refresh() before this check, so the warning has to reach the report through the
    // library's own signals.
    EXPECT_TRUE(panel->report()->toPlainText().startsWith(*library->warning() + QStringLiteral("\n")));
    progressKeepsTheReport("with a warning");
}
