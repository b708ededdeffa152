/*
 * Drives a launched browser through its widgets, controller and library, then checks what the
 * widgets and models show. The fixture launches it anew for each test over a four-sound catalog,
 * and rows are addressed by that catalog's order. Typed queries and sidebar rows take effect
 * directly, while a new index in the section picker or source menu is followed by a call to
 * sectionChanged() or sourceChanged(). Library changes go in three steps: copy state(), save() the
 * edited copy, then call libraryItemsReplaced(). Waveforms come from a background job, so tests
 * that need one wait for its report.
 */
#include "ActionButton.h"
#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserFixture.h"
#include "BrowserTable.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

using Browser = BrowserFixture;

TEST_F(Browser, LaunchShowsEveryItemAndTheEmptyInspector)
{
    EXPECT_EQ(views().window->windowTitle(), "Quorl");
    EXPECT_EQ(views().window->size(), QSize(1160, 780));
    EXPECT_EQ(views().window->minimumSize(), QSize(398, 538));
    // This order is relied on below: row 0 is whoosh-1, row 1 steps-1, row 2 riser-1 and row 3
    // rain-1.
    EXPECT_EQ(filteredIds(), QStringList({"whoosh-1", "steps-1", "riser-1", "rain-1"}));
    EXPECT_EQ(controller->sectionsModel().names(),
              QStringList({"全部音效", "收藏", "转场与掠过", "上升与反转", "拟音与动作", "自然与环境"}));
    EXPECT_EQ(views().sidebar->selectedRow(), 0);
    EXPECT_EQ(views().listTitle->text(), "全部音效");
    EXPECT_EQ(views().count->text(), "4 条音效");
    EXPECT_EQ(views().title->text(), "选择一条音效试听");
    EXPECT_EQ(views().metadata->text(), "单击列表选中音效，再按空格播放。");
    EXPECT_EQ(views().hint->text(), "可以从列表拖动原文件，也可在文件管理器中显示。");
    QStringList sidebarTexts;
    for (const QLabel *label : views().secondaryLabels)
        sidebarTexts << label->text();
    EXPECT_TRUE(sidebarTexts.contains("Ctrl+F  搜索     空格  试听")) << sidebarTexts.join(" | ").toStdString();
    EXPECT_EQ(views().time->text(), "0:00.00");
    EXPECT_EQ(views().playButton->text(), "试听");
    EXPECT_EQ(views().managementButton->text(), "音频管理");
    // These four act on the selected sound, so they are disabled while nothing is selected.
    for (ActionButton *button : {views().playButton, views().favoriteButton, views().revealButton,
                                 views().copyButton})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(views().search->placeholderText(), "搜索名称与标签，如「脚步」或 Whoosh");
    EXPECT_EQ(views().sources->itemText(0), "全部来源");
    QStringList sources;
    for (int i = 0; i < views().sources->count(); ++i)
        sources.append(views().sources->itemText(i));
    EXPECT_EQ(sources, QStringList({"全部来源", "Dunmere", "Foley Lab", "下载"}));
    // An assertion rather than an expectation, because the next two lines dereference the timer.
    // It is active from launch, with nothing playing.
    ASSERT_TRUE(controller->playback().timer());
    EXPECT_EQ(controller->playback().timer()->interval(), 50);
    EXPECT_TRUE(controller->playback().timer()->isActive());
}

TEST_F(Browser, SidebarShowsSymbolsAndLocaleCounts)
{
    // Counts reach the cell as text, not numbers. The total is 4, favorites start at 0, and row 3
    // holds only riser-1.
    const BrowserCell all = sectionCell(0);
    EXPECT_EQ(all.text, "全部音效");
    EXPECT_EQ(all.symbol, "waveform");
    EXPECT_EQ(all.count, "4");
    EXPECT_EQ(sectionCell(1).count, "0");
    EXPECT_EQ(sectionCell(1).symbol, "star");
    const BrowserCell riser = sectionCell(3);
    EXPECT_EQ(riser.text, "上升与反转");
    EXPECT_EQ(riser.symbol, "arrow.up.right");
    EXPECT_EQ(riser.count, "1");
}

// One window width and what the layout must look like there. The name becomes the suffix of the
// test's name.
struct LayoutCase {
    const char *name;
    int width;
    bool compact;
    bool narrow;
    int rowHeight;
    int sourceWidth;
    QString favoriteTitle;
    bool fileColumns;   // duration and location
};

class Layouts : public BrowserFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, WidthChoosesTheLayout)
{
    const LayoutCase &c = GetParam();
    // Selected before the resize, so that the check further down has a selection that could be
    // lost. Row 1 is steps-1.
    views().results->selectRow(1);
    resizeTo(c.width);
    EXPECT_EQ(views().window->width(), c.width);
    EXPECT_EQ(browser().compact(), c.compact);
    EXPECT_EQ(browser().narrow(), c.narrow);
    EXPECT_EQ(views().sidebarView->isHidden(), c.compact);
    EXPECT_EQ(views().logoInHeader->isHidden(), !c.compact);
    EXPECT_EQ(views().listTitle->isHidden(), c.compact);
    EXPECT_EQ(views().sectionPicker->isHidden(), !c.compact);
    EXPECT_EQ(views().results->isColumnHidden(ResultsModel::category), c.narrow);
    EXPECT_EQ(views().results->isColumnHidden(ResultsModel::source), c.narrow);
    EXPECT_EQ(views().results->isColumnHidden(ResultsModel::duration), !c.fileColumns);
    EXPECT_EQ(views().results->isColumnHidden(ResultsModel::location), !c.fileColumns);
    EXPECT_EQ(views().results->rowHeight(0), c.rowHeight);
    EXPECT_EQ(views().sources->width(), c.sourceWidth);
    EXPECT_EQ(views().favoriteButton->text(), c.favoriteTitle);
    // The tooltips are the same at each width, so a button that loses its text in the narrow
    // layout still says what it does.
    EXPECT_EQ(views().favoriteButton->toolTip(), "收藏");
    EXPECT_EQ(views().revealButton->toolTip(), "在文件管理器中显示");
    EXPECT_EQ(views().copyButton->text().isEmpty(), c.narrow);
    EXPECT_EQ(views().playButton->text(), "试听");
    // The selected row survives the change of layout.
    EXPECT_EQ(views().results->selectedRow(), 1);
    EXPECT_EQ(browser().selected()->id, "steps-1");

    // The visible columns fill the list exactly; the name column takes what is left.
    QHeaderView *header = views().results->horizontalHeader();
    int columns = 0;
    // Hidden columns are left out, so the sum covers what is drawn: in the narrow layout neither
    // category, source, duration nor location counts.
    for (int column = 0; column < ResultsModel::columnCount_; ++column) {
        if (!views().results->isColumnHidden(column))
            columns += header->sectionSize(column);
    }
    EXPECT_EQ(header->sectionSize(ResultsModel::star), 43);
    if (!c.narrow) {
        EXPECT_EQ(header->sectionSize(ResultsModel::category), 131);
        EXPECT_EQ(header->sectionSize(ResultsModel::source), 139);
    }
    // The columns have a floor of 160 + 43 = 203 pixels. In a viewport of 203 or more they match
    // its width; in a smaller one they would stay at 203 and be wider than it.
    EXPECT_EQ(columns, std::max(views().results->viewport()->width(), 160 + 43));

    // And back to the regular layout.
    resizeTo(1160);
    EXPECT_FALSE(browser().compact());
    EXPECT_FALSE(browser().narrow());
    EXPECT_FALSE(views().sidebarView->isHidden());
    EXPECT_EQ(views().results->rowHeight(0), 36);
    EXPECT_FALSE(views().results->isColumnHidden(ResultsModel::duration));
    EXPECT_EQ(views().favoriteButton->text(), "收藏");
}

// The four widths separate switches that don't happen together. From 1160 to 900 only duration and
// location go. At 700 the sidebar gives way to the picker, but rows stay 36 high and category and
// source stay visible. At 560 those two columns go as well, rows grow to 47, the source menu
// shrinks from 144 to 113 and the favorite button loses its text.
INSTANTIATE_TEST_SUITE_P(Widths, Layouts,
                         ::testing::Values(LayoutCase{"wide", 1160, false, false, 36, 144, "收藏", true},
                                           LayoutCase{"wideWithoutRoom", 900, false, false, 36, 144, "收藏", false},
                                           LayoutCase{"compact", 700, true, false, 36, 144, "收藏", false},
                                           LayoutCase{"narrow", 560, true, true, 47, 113, "", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Browser, WindowGoesNoSmallerThanItsMinimum)
{
    // The minimum itself is accepted unchanged. The next request, 300 by 400, is below it in both
    // directions and is held at 398 by 538.
    resizeTo(398, 538);
    EXPECT_EQ(views().window->size(), QSize(398, 538));
    resizeTo(300, 400);
    EXPECT_EQ(views().window->size(), QSize(398, 538));
    EXPECT_TRUE(browser().narrow());
}

TEST_F(Browser, NarrowNameCellCarriesTheDetailLine)
{
    // In the wide layout category and source have columns of their own, so the name cell has no
    // detail. At 560 both columns are hidden and the cell takes over their texts, joined by a dot.
    EXPECT_TRUE(resultCell(0, ResultsModel::name).detail.isEmpty());
    resizeTo(560);
    const BrowserCell name = resultCell(0, ResultsModel::name);
    EXPECT_EQ(name.text, "Whoosh 1 短促掠过");
    EXPECT_EQ(name.detail, "转场与掠过  ·  Dunmere");
    EXPECT_EQ(name.toolTip, "Whoosh 1 短促掠过");
}

TEST_F(Browser, EnteringCompactWithTheSectionListFocusedMovesFocusToSearch)
{
    // The window's focusWidget() is compared instead of asking the widget for hasFocus(), since it
    // holds even when the window isn't the active one on the desktop.
    views().sidebar->setFocus();
    ASSERT_EQ(views().window->focusWidget(), views().sidebar);
    // At 700 the sidebar is hidden. Focus left there would send key presses to a list the user
    // can't see.
    resizeTo(700);
    EXPECT_EQ(views().window->focusWidget(), views().search);
}

// A query with the ids it must leave, in list order, and the text of the count label.
struct SearchCase {
    const char *name;
    QString query;
    QStringList ids;
    QString count;
};

class Searches : public BrowserFixture, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Searches, TypingFiltersTheList)
{
    type(GetParam().query);
    EXPECT_EQ(views().search->text(), GetParam().query);
    EXPECT_EQ(filteredIds(), GetParam().ids);
    EXPECT_EQ(views().count->text(), GetParam().count);
    // visibleSounds() and the table's model are checked separately, because the table draws from
    // the model: both must have followed the query.
    EXPECT_EQ(views().results->model()->rowCount(), GetParam().ids.size());
}

// Words are matched one by one and not as a phrase: "木地板 脚步" finds the sound named "木地板脚步 慢走",
// which has no space between them. "拟音" finds the same sound though its name lacks the word, and
// "dunmere" matches the source "Dunmere" whatever the case.
INSTANTIATE_TEST_SUITE_P(
    Queries, Searches,
    ::testing::Values(SearchCase{"chinese", "木地板 脚步", {"steps-1"}, "1 条音效"},
                      SearchCase{"chineseInTermsOnly", "拟音", {"steps-1"}, "1 条音效"},
                      SearchCase{"english", "Whoosh 1", {"whoosh-1"}, "1 条音效"},
                      SearchCase{"englishLowerCase", "dunmere", {"whoosh-1", "riser-1"}, "2 条音效"},
                      SearchCase{"nothing", "zzz", {}, "无匹配项"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Browser, QueryWithoutMatchesSaysSo)
{
    // Every word has to match. "木地板" alone would find steps-1, but "zzz" matches nothing, so the
    // list is empty and the title suggests other keywords.
    type("zzz 木地板");
    EXPECT_EQ(views().title->text(), "试试更短的关键词或更换筛选");
    type("");
    EXPECT_EQ(views().title->text(), "选择一条音效试听");
    EXPECT_EQ(views().count->text(), "4 条音效");
}

TEST_F(Browser, SectionsFollowSidebarAndPicker)
{
    // Sidebar and picker show one shared choice, so a change in either must move the other. This
    // is the sidebar's direction; the picker's follows.
    views().sidebar->selectRow(3);
    EXPECT_EQ(views().sectionPicker->currentIndex(), 3);
    EXPECT_EQ(views().listTitle->text(), "上升与反转");
    EXPECT_EQ(filteredIds(), QStringList({"riser-1"}));

    views().sectionPicker->setCurrentIndex(4);
    controller->search().sectionChanged();
    EXPECT_EQ(views().sidebar->selectedRow(), 4);
    EXPECT_EQ(filteredIds(), QStringList({"steps-1"}));

    // A picker without a choice counts as the first section.
    views().sectionPicker->setCurrentIndex(-1);
    controller->search().sectionChanged();
    EXPECT_EQ(views().sidebar->selectedRow(), 0);
    EXPECT_EQ(filteredIds().size(), 4);
}

TEST_F(Browser, SourceFilterCombinesWithSection)
{
    // Looked up by text, so the test doesn't depend on where the source stands in the menu.
    views().sources->setCurrentIndex(views().sources->findText("Dunmere"));
    controller->search().sourceChanged();
    EXPECT_EQ(filteredIds(), QStringList({"whoosh-1", "riser-1"}));
    views().sidebar->selectRow(3);
    EXPECT_EQ(filteredIds(), QStringList({"riser-1"}));
    // Row 4 holds only steps-1, which isn't from Dunmere. The two filters intersect, so nothing is
    // left.
    views().sidebar->selectRow(4);
    EXPECT_TRUE(filteredIds().isEmpty());
    EXPECT_EQ(views().count->text(), "无匹配项");
    // No query word: the inspector keeps its ordinary empty title.
    EXPECT_EQ(views().title->text(), "选择一条音效试听");
}

TEST_F(Browser, EmptyFavoritesSection)
{
    // Nothing has been marked as a favorite yet. A list emptied by its section, without a query,
    // keeps the ordinary title and doesn't suggest other keywords.
    views().sidebar->selectRow(1);
    EXPECT_TRUE(filteredIds().isEmpty());
    EXPECT_EQ(views().count->text(), "无匹配项");
    EXPECT_EQ(views().title->text(), "选择一条音效试听");
    EXPECT_EQ(views().listTitle->text(), "收藏");
}

TEST_F(Browser, SelectionIsKeptWhileListedAndDroppedOtherwise)
{
    views().results->selectRow(1);
    ASSERT_TRUE(browser().selected());
    EXPECT_EQ(browser().selected()->id, "steps-1");
    // The filter moves steps-1 from row 1 to row 0. The selection follows the sound's id; had it
    // kept the row number, it would now point past the end of the list.
    type("脚步");
    EXPECT_EQ(views().results->selectedRow(), 0);
    EXPECT_EQ(browser().selected()->id, "steps-1");
    EXPECT_EQ(views().title->text(), "木地板脚步 慢走");
    // steps-1 doesn't match this query, so the selection is dropped. It doesn't pass to whoosh-1,
    // which now stands in row 0.
    type("whoosh");
    EXPECT_EQ(views().results->selectedRow(), -1);
    EXPECT_FALSE(browser().selected());
    EXPECT_EQ(views().title->text(), "选择一条音效试听");
    EXPECT_FALSE(views().playButton->isEnabled());
}

TEST_F(Browser, InspectorShowsTheSelectedSound)
{
    views().results->selectRow(0);
    EXPECT_EQ(views().title->text(), "Whoosh 1 短促掠过");
    EXPECT_EQ(views().metadata->text(), "转场与掠过  ·  Dunmere  ·  短促");
    const QString path = catalog.items.at(0).path;
    // The home directory's part of the path is replaced by "~": with the home "/home/a", seven
    // characters, "/home/a/b.wav" becomes "~/b.wav". The tooltip keeps the full path.
    EXPECT_EQ(views().hint->text(), "~" + path.mid(QDir::homePath().size()));
    EXPECT_EQ(views().hint->toolTip(), path);
    // Checked before waitForOverview() runs the event loop: until the background result is
    // applied, the label has the position but no duration.
    EXPECT_EQ(views().time->text(), "0:00.00");
    for (ActionButton *button : {views().playButton, views().favoriteButton, views().revealButton,
                                 views().copyButton})
        EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(views().favoriteButton->symbol(), "star");

    // The waveform arrives from the background and brings the duration.
    ASSERT_EQ(waitForOverview("whoosh-1"), true);
    EXPECT_EQ(views().wave->peaks().size(), 280u);
    EXPECT_EQ(views().time->text(), "0:00.00 / 0:00.60");

    // Clearing the selection restores the empty state.
    views().results->selectRow(-1);
    // Row -1 means no selection. Texts, waveform and buttons must all return to their state at
    // launch, with nothing left of the sound shown before.
    EXPECT_EQ(views().title->text(), "选择一条音效试听");
    EXPECT_EQ(views().metadata->text(), "单击列表选中音效，再按空格播放。");
    EXPECT_EQ(views().hint->text(), "可以从列表拖动原文件，也可在文件管理器中显示。");
    EXPECT_TRUE(views().wave->peaks().empty());
    EXPECT_FALSE(views().copyButton->isEnabled());
}

TEST_F(Browser, WaveformOfAnEarlierSelectionIsDropped)
{
    // The second selection follows at once, with no wait for the first sound's overview, so that
    // result is out of date whenever it arrives.
    views().results->selectRow(0);
    views().results->selectRow(2);
    // Comparing the optional with true fails in both other cases: false, for a report without a
    // waveform, and no value, when no report came in time.
    ASSERT_EQ(waitForOverview("riser-1"), true);
    // Every background overview has now handed its result to the main thread; deliver them
    // all: the first sound's late result must not replace the second one's.
    controller->playback().overviewJob().waitUntilIdle();
    QCoreApplication::sendPostedEvents();
    // One report since launch, the one for riser-1: the result for whoosh-1 was dropped without
    // being applied. The duration of 1.20 below is also riser-1's.
    EXPECT_EQ(overviews->size(), 1);
    EXPECT_EQ(browser().selected()->id, "riser-1");
    EXPECT_EQ(views().wave->peaks().size(), 280u);
    EXPECT_EQ(views().time->text(), "0:00.00 / 0:01.20");
}

TEST_F(Browser, UnreadableFileShowsNoWaveform)
{
    QFile::remove(catalog.items.at(3).path);
    QFile broken(catalog.items.at(3).path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not audio at all");
    // Closed before the selection, because QFile buffers its writes. Otherwise the background job
    // could read the file before the bytes were in it.
    broken.close();
    views().results->selectRow(3);
    // The overview ran to its end and found nothing to show.
    ASSERT_EQ(waitForOverview("rain-1"), false);
    // The report was false and not missing, so the job did finish. Without a readable file there
    // is no duration either, and the time label shows the position alone.
    EXPECT_TRUE(views().wave->peaks().empty());
    EXPECT_EQ(views().time->text(), "0:00.00");
}

TEST_F(Browser, UpdatedItemRewritesOnlyTheMetadata)
{
    views().results->selectRow(0);
    // state() is copied and the copy edited; the library takes the change only through save(), and
    // the browser follows on the call to libraryItemsReplaced().
    AudioState next = controller->library().state();
    next.items[0].tags = QStringList{"新标签"};
    ASSERT_TRUE(controller->library().save(next));
    // A text the browser would never write. If the refresh rewrote the hint, the marker would be
    // gone; finding it afterwards shows the hint was left alone.
    views().hint->setText("marker");
    controller->libraryItemsReplaced(true);
    EXPECT_EQ(browser().selected()->tags, QStringList({"新标签"}));
    EXPECT_EQ(views().metadata->text(), "转场与掠过  ·  Dunmere  ·  新标签");
    EXPECT_EQ(views().hint->text(), "marker");
}

TEST_F(Browser, VanishedSourceFallsBackToAllSources)
{
    views().sources->setCurrentIndex(views().sources->findText("Dunmere"));
    controller->search().sourceChanged();
    AudioState next = controller->library().state();
    // This removes whoosh-1 and riser-1, and with them the source that is chosen in the menu.
    next.items.removeIf([](const Sound &sound) { return sound.source == "Dunmere"; });
    ASSERT_TRUE(controller->library().save(next));
    controller->libraryItemsReplaced(true);
    // If the choice stayed on a source that no longer exists, the list would be empty with no menu
    // entry to explain it. It falls back to index 0, all sources, and the two remaining sounds are
    // listed.
    EXPECT_EQ(views().sources->currentIndex(), 0);
    EXPECT_EQ(views().sources->currentText(), "全部来源");
    EXPECT_EQ(filteredIds(), QStringList({"steps-1", "rain-1"}));
    EXPECT_EQ(sectionCell(0).count, "2");
}

TEST_F(Browser, SourceInTwoUnicodeFormsIsOneMenuEntry)
{
    // Both texts look the same but differ as strings: the first is an "e" followed by a combining
    // accent, five code units in all, the second has one accented letter, four units. A plain
    // comparison would make two sources of them.
    AudioState next = controller->library().state();
    next.items[0].source = QStringLiteral("Cafe\u0301");   // whoosh-1, decomposed
    next.items[2].source = QStringLiteral("Caf\u00E9");    // riser-1, composed
    ASSERT_TRUE(controller->library().save(next));
    controller->libraryItemsReplaced(true);
    QStringList sources;
    for (int i = 0; i < views().sources->count(); ++i)
        sources.append(views().sources->itemText(i));
    // One entry stands for both, in the composed form. Dunmere is gone because these were its only
    // two sounds.
    EXPECT_EQ(sources, QStringList({"全部来源", "Caf\u00E9", "Foley Lab", "下载"}));

    views().sources->setCurrentIndex(1);
    controller->search().sourceChanged();
    EXPECT_EQ(filteredIds(), QStringList({"whoosh-1", "riser-1"}));
    EXPECT_EQ(views().count->text(), "2 条音效");
    // The items keep the form they were stored in.
    EXPECT_EQ(browser().visibleSounds().at(0).source, QStringLiteral("Cafe\u0301"));

    // A later change of the library keeps the choice.
    controller->libraryItemsReplaced(true);
    // The menu is compared by text here, since the stored choice has to be found again after the
    // sources are gathered anew.
    EXPECT_EQ(views().sources->currentText(), "Caf\u00E9");
    EXPECT_EQ(filteredIds(), QStringList({"whoosh-1", "riser-1"}));
}

TEST_F(Browser, EmptyLibraryInvitesToStart)
{
    AudioState next = controller->library().state();
    next.items.clear();
    ASSERT_TRUE(controller->library().save(next));
    controller->libraryItemsReplaced(true);
    EXPECT_EQ(views().title->text(), "用右上角的「音频管理」开始收录");
    // With no sounds at all, a query can't be what emptied the list, so the invitation stays and
    // the advice about keywords doesn't appear.
    type("whoosh");
    EXPECT_EQ(views().title->text(), "用右上角的「音频管理」开始收录");
}

TEST_F(Browser, EmptyLibraryInvitesToStartFromLaunch)
{
    const QString store = dir.path() + "/library.json";
    // Run once for each way to an empty library, with the text in "how" naming the way in failure
    // messages. It ends with the query cleared, so the next use starts from the same state.
    auto expectInvitation = [&](const char *how) {
        ASSERT_TRUE(controller->library().state().items.isEmpty()) << how;
        EXPECT_EQ(views().title->text(), "用右上角的「音频管理」开始收录") << how;
        EXPECT_EQ(views().count->text(), "无匹配项") << how;
        EXPECT_EQ(views().metadata->text(), "单击列表选中音效，再按空格播放。") << how;
        EXPECT_FALSE(views().playButton->isEnabled()) << how;
        type("whoosh");
        EXPECT_EQ(views().title->text(), "用右上角的「音频管理」开始收录") << how;
        type("");
        EXPECT_EQ(views().title->text(), "用右上角的「音频管理」开始收录") << how;
    };

    // A stored library that holds no sounds.
    AudioState empty = controller->library().state();
    empty.items.clear();
    ASSERT_TRUE(controller->library().save(empty));
    // The catalog passed to this launch still has its four sounds. The list stays empty, so a
    // stored library takes precedence over the seed even when it holds nothing.
    launch();
    expectInvitation("stored empty library");

    // A new library seeded from a catalog without sounds.
    controller.reset();
    // The controller is destroyed first, so the old library can't write this file again after it
    // is removed. With no file, the next launch takes its sounds from the catalog, which is
    // emptied below.
    ASSERT_TRUE(QFile::remove(store));
    catalog.items.clear();
    launch();
    expectInvitation("empty seed");
}

TEST_F(Browser, ManagementButtonShowsAScanInProgress)
{
    const QString folder = dir.path() + "/scan";
    QDir().mkpath(folder);
    ASSERT_TRUE(writeTestWav(folder + "/new.wav", 0.3));
    controller->library().addFolders({folder});
    // Once the folder is written the pass starts at once, and reports before it runs.
    controller->library().waitForWrites();
    // This must hold before the button is checked: if the scan were already over, the texts below
    // would be those of the idle state.
    ASSERT_TRUE(controller->library().busy());
    EXPECT_EQ(views().managementButton->text(), "正在扫描");
    EXPECT_EQ(views().managementButton->symbol(), "arrow.triangle.2.circlepath");
    // Compared with the library's own status instead of a fixed text, since the status changes as
    // the scan goes on.
    EXPECT_EQ(views().managementButton->toolTip(), controller->library().status());
    ASSERT_TRUE(waitUntil([&] { return !controller->library().busy(); }, 20000));
    // Waited for separately: the library can stop being busy before the button has been told.
    ASSERT_TRUE(waitUntil([&] { return views().managementButton->text() == "音频管理"; }));
    EXPECT_EQ(views().managementButton->symbol(), "tray.full");
    EXPECT_EQ(views().managementButton->toolTip(), controller->library().status());
    // The four catalog sounds and the one WAV file found by the scan.
    EXPECT_EQ(browser().visibleSounds().size(), 5);
}

TEST_F(Browser, ControlFFocusesTheSearchField)
{
    views().results->setFocus();
    ASSERT_EQ(views().window->focusWidget(), views().results);
    // The key goes to the results table, which has the focus, so the shortcut has to work from
    // inside the list.
    QTest::keyClick(views().results, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(views().window->focusWidget(), views().search);
    // A space typed into the search field is text.
    QTest::keyClick(views().search, Qt::Key_Space);
    EXPECT_EQ(views().search->text(), " ");
}

TEST_F(Browser, ModelsStayConsistentThroughFiltering)
{
    // The testers listen to the models' signals and abort on the first inconsistency. They are
    // attached before the changes below, so each insertion, removal or reset is checked as it
    // happens.
    QAbstractItemModelTester results(&controller->resultsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester sections(&controller->sectionsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    type("whoosh");
    type("");
    views().sidebar->selectRow(3);
    views().results->selectRow(0);
    controller->actions().toggleFavorite();
    resizeTo(560);
    EXPECT_EQ(controller->resultsModel().headerData(ResultsModel::name, Qt::Horizontal).toString(), "音效名称");
    // Section 3 lists only riser-1, so row 0 is the sound just made a favorite, and its star is
    // filled.
    EXPECT_EQ(controller->resultsModel().data(controller->resultsModel().index(0, ResultsModel::star)).toString(), "★");
}

} // namespace
