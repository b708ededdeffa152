/*
 * Checks how lists of sounds become table rows and, above all, which notices a change sends:
 * insertions or removals when one list contains the other in order, a reset when it does not or
 * when that would cost too much, and a data change when only a row's content differs. Signal spies
 * are attached after the starting list is set where only the next change is to be counted. The
 * last tests drive the same models through the whole browser, where search, favourites, sections
 * and library replacement must keep rows, counts and selection in step.
 */
#include "AudioLibrary.h"
#include "BrowserCell.h"
#include "BrowserFixture.h"
#include "BrowserTable.h"
#include "ResultsModel.h"
#include "SectionsModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <numeric>

namespace {

// The id doubles as the name if none is given. Category and source are fixed, and the detail line
// expected further down is made of these two values.
Sound sound(const QString &id, const QString &name = {})
{
    Sound item;
    item.id = id;
    item.name = name.isEmpty() ? id : name;
    item.path = QStringLiteral("/sounds/") + id + QStringLiteral(".wav");
    item.category = QStringLiteral("转场与掠过");
    item.source = QStringLiteral("Dunmere");
    return item;
}

// Two calls with the same ids give equal sounds in separate lists, so a model given both has to
// compare contents to see that nothing changed.
QList<Sound> sounds(const QStringList &ids)
{
    QList<Sound> list;
    for (const QString &id : ids)
        list.append(sound(id));
    return list;
}

// Reads the ids back through the model's role, as a view would, so a wrong mapping from row to
// sound shows up as well as a wrong row count.
QStringList idsOf(const ResultsModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(BrowserCell::idRole).toString());
    return ids;
}

// How a change of list is announced: the number of each kind of notice.
struct Announcement {
    // These count signals, not rows: taking b and c out of a, b, c, d in one run is a single
    // removal.
    int removals = 0;
    int insertions = 0;
    int resets = 0;
    int dataChanges = 0;
    // Lets whole announcements be compared at once; an empty one, {}, then means that no notice
    // was sent.
    bool operator==(const Announcement &) const = default;
};

// gtest finds this by argument-dependent lookup and prints the four counts when a comparison
// fails, instead of raw bytes.
void PrintTo(const Announcement &a, std::ostream *out)
{
    *out << "{removals " << a.removals << ", insertions " << a.insertions << ", resets " << a.resets
         << ", data changes " << a.dataChanges << "}";
}

// The notices the model sends while `change` runs.
template <typename Change>
Announcement announced(ResultsModel &model, Change change)
{
    // The spies are connected before the change runs and end with this call, so notices from
    // setting up the model are not counted.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    change();
    return {int(removed.size()), int(inserted.size()), int(reset.size()), int(changed.size())};
}

struct ListChange {
    const char *name;
    QStringList before;
    QStringList after;
    Announcement expected;
};

class ListChanges : public ::testing::TestWithParam<ListChange> {};

TEST_P(ListChanges, AreAnnouncedAsNarrowlyAsTheyAllow)
{
    const ListChange &change = GetParam();
    ResultsModel model;
    // Attached while the model is still empty, so the first filling is checked too. In fatal mode
    // an inconsistent notice ends the run instead of just logging a warning.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(sounds(change.before));
    EXPECT_EQ(announced(model, [&] { model.setRows(sounds(change.after)); }), change.expected);
    // Checked apart from the notices: a correct count of signals could still leave the wrong rows.
    EXPECT_EQ(idsOf(model), change.after);
}

// Going from a, b, c, d, e to b, d takes out a, c and e, which do not touch, hence three removals.
// Widening b, c to a, b, c, d adds one run at each end, hence two insertions. In the last three
// cases neither list contains the other in order, so one reset is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListChanges,
    ::testing::Values(
        ListChange{"unchanged", {"a", "b", "c"}, {"a", "b", "c"}, {}},
        ListChange{"narrowedToOneRun", {"a", "b", "c", "d"}, {"a", "d"}, {1, 0, 0, 0}},
        ListChange{"narrowedInTwoRuns", {"a", "b", "c", "d", "e"}, {"b", "d"}, {3, 0, 0, 0}},
        ListChange{"emptied", {"a", "b"}, {}, {1, 0, 0, 0}},
        ListChange{"widenedAtBothEnds", {"b", "c"}, {"a", "b", "c", "d"}, {0, 2, 0, 0}},
        ListChange{"filledFromEmpty", {}, {"a", "b"}, {0, 1, 0, 0}},
        ListChange{"reordered", {"a", "b", "c"}, {"c", "b", "a"}, {0, 0, 1, 0}},
        ListChange{"replaced", {"a", "b"}, {"c", "d", "e"}, {0, 0, 1, 0}},
        ListChange{"swappedOneForAnother", {"a", "b"}, {"a", "c"}, {0, 0, 1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Dropping the 200 odd numbers out of 400 leaves no two removed rows adjacent, so narrowing would
// take 200 separate removals. One reset must replace them all, with no removal sent before it.
TEST(ResultsModel, ScatteredNarrowingBeyondTheRunLimitResets)
{
    ResultsModel model;
    QStringList all;
    QStringList everyOther;
    for (int i = 0; i < 400; ++i) {
        all.append(QString::number(i));
        if (i % 2 == 0)
            everyOther.append(QString::number(i));
    }
    model.setRows(sounds(all));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows(sounds(everyOther));
    EXPECT_EQ(idsOf(model), everyOther);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(reset.size(), 1);
}

// Rows given as positions in one list, as the window's search gives them: compared by position.
struct PositionChange {
    const char *name;
    QList<int> before;
    // Positions in the fixed six-sound list of the test, not row numbers: {1, 4} shows b and e in
    // rows 0 and 1.
    QList<int> after;
    Announcement expected;
};

class PositionChanges : public ::testing::TestWithParam<PositionChange> {};

TEST_P(PositionChanges, AreAnnouncedAsNarrowlyAsTheyAllow)
{
    const PositionChange &change = GetParam();
    const QList<Sound> items = sounds({"a", "b", "c", "d", "e", "f"});
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The same list is passed both times, so only the positions differ between the two calls.
    model.setRows(items, change.before);
    EXPECT_EQ(announced(model, [&] { model.setRows(items, change.after); }), change.expected);
    QStringList expectedIds;
    for (int item : change.after)
        expectedIds.append(items.at(item).id);
    EXPECT_EQ(idsOf(model), expectedIds);
    // The lookup from position back to row must follow each change, resets included: after {2, 0},
    // item 2 is in row 0 and item 0 in row 1.
    for (qsizetype row = 0; row < change.after.size(); ++row)
        EXPECT_EQ(model.rowOfItem(change.after.at(row)), row);
}

// Narrowing needs the kept positions in their old order. {2, 0} is part of {0, 1, 2} but turned
// round, so it resets; so does {0, 2} after {0, 1}, which drops one item and adds another.
INSTANTIATE_TEST_SUITE_P(
    Cases, PositionChanges,
    ::testing::Values(PositionChange{"unchanged", {0, 2, 4}, {0, 2, 4}, {}},
                      PositionChange{"narrowedInTwoRuns", {0, 1, 2, 3, 4, 5}, {1, 4}, {3, 0, 0, 0}},
                      PositionChange{"widened", {2, 3}, {0, 2, 3, 5}, {0, 2, 0, 0}},
                      PositionChange{"swapped", {0, 1}, {0, 2}, {0, 0, 1, 0}},
                      PositionChange{"outOfOrder", {0, 1, 2}, {2, 0}, {0, 0, 1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// Sounds "0", "1", … and their positions from `from` up to `to`.
QList<Sound> numbered(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QString::number(i));
    return sounds(ids);
}

// The end is exclusive: positions(0, 7000) gives 0 to 6999. It must not be below the start, or the
// list would get a negative size.
QList<int> positions(int from, int to)
{
    QList<int> list(to - from);
    std::iota(list.begin(), list.end(), from);
    return list;
}

// A view takes inserted or removed rows at several times the cost of a reset, so a change of
// many rows resets; a few thousand rows, or a quarter of the list, are still announced.
TEST(ResultsModel, ChangesOfManyRowsReset)
{
    const QList<Sound> items = numbered(10000);
    ResultsModel model;
    // 10,000 rows into an empty list, then 3,000 of them removed, then 6,000 of the 7,000 left.
    EXPECT_EQ(announced(model, [&] { model.setRows(items, positions(0, 10000)); }), (Announcement{0, 0, 1, 0}));
    // 3,000 rows are more than a quarter of 10,000, yet they are announced: being within either
    // allowance is enough.
    EXPECT_EQ(announced(model, [&] { model.setRows(items, positions(0, 7000)); }), (Announcement{1, 0, 0, 0}));
    // These 6,000 rows form a single run too, so it is their number that forces the reset, not how
    // scattered they are.
    EXPECT_EQ(announced(model, [&] { model.setRows(items, positions(0, 1000)); }), (Announcement{0, 0, 1, 0}));
    EXPECT_EQ(model.rowCount(), 1000);
}

// Few runs can still move most of a long list several times over: then one reset is cheaper.
TEST(ResultsModel, RunsThatWouldMoveTheListOverAndOverReset)
{
    const QList<Sound> items = numbered(300);
    ResultsModel model;
    model.setRows(items, positions(0, 300));
    // Ten single rows near the start: each removal moves almost all 300 rows.
    QList<int> kept = positions(0, 300);
    // Working from the highest index down keeps the lower ones valid. Positions 19, 17 and so on
    // to 1 go, which leaves 290.
    for (int i = 9; i >= 0; --i)
        kept.removeAt(1 + 2 * i);
    // Ten rows in ten runs are few by either count, but each removal shifts some 280 to 300 rows,
    // close to 3,000 moves in all.
    EXPECT_EQ(announced(model, [&] { model.setRows(items, kept); }), (Announcement{0, 0, 1, 0}));
    EXPECT_EQ(model.rowCount(), 290);
}

// The library changed (one sound renamed, one added) and the list widened: the new row is
// inserted and the renamed sound's row changes.
TEST(ResultsModel, WideningAcrossALibraryChangeUpdatesChangedRows)
{
    ResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(sounds({"a", "b"}));
    // The spies start after the first list is set; otherwise its own insertion would be counted as
    // well.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QList<Sound> next = sounds({"a", "b", "c"});
    // The id stays "a", so the row is still recognised as the same sound and gets a data change
    // instead of being removed and inserted.
    next[0].name = QStringLiteral("新名字");
    model.setRows(next);
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(model.index(0, ResultsModel::name).data().toString(), "新名字");
    EXPECT_EQ(idsOf(model), QStringList({"a", "b", "c"}));
}

TEST(ResultsModel, ChangedSoundIsADataChangeOfItsRow)
{
    ResultsModel model;
    model.setRows(sounds({"a", "b", "c"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QList<Sound> next = sounds({"a", "b", "c"});
    next[1].name = QStringLiteral("新名字");
    model.setRows(next);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    // The second argument is the last index of the changed range. With both ends on row 1, the
    // rows beside it are not redrawn.
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.index(1, ResultsModel::name).data().toString(), "新名字");
}

TEST(ResultsModel, FavouriteIsADataChangeOfItsRowOnly)
{
    ResultsModel model;
    model.setRows(sounds({"a", "b", "c"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Favourites are set by id on the model itself, so the list of sounds need not be set again.
    model.setFavorite("b", true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    EXPECT_TRUE(model.index(1, 0).data(BrowserCell::favoriteRole).toBool());
    EXPECT_EQ(model.index(1, ResultsModel::star).data().toString(), "★");
    // Marking it again changes nothing; a sound not listed changes no row.
    model.setFavorite("b", true);
    model.setFavorite("z", true);
    EXPECT_EQ(changed.size(), 1);
    // The mark is remembered although no row shows "z": favourites are kept apart from the rows
    // listed.
    EXPECT_TRUE(model.isFavorite("z"));
}

TEST(ResultsModel, CellsComeFromTheRoles)
{
    ResultsModel model;
    model.setRows(sounds({"a"}));
    model.setFavorite("a", true);
    const BrowserCell star = BrowserCell::fromIndex(model.index(0, ResultsModel::star));
    EXPECT_EQ(star.kind, BrowserCell::Kind::star);
    EXPECT_EQ(star.text, "★");
    const BrowserCell name = BrowserCell::fromIndex(model.index(0, ResultsModel::name));
    EXPECT_EQ(name.kind, BrowserCell::Kind::name);
    EXPECT_EQ(name.text, "a");
    EXPECT_EQ(name.toolTip, "a");
    EXPECT_TRUE(name.detail.isEmpty());
    EXPECT_EQ(name.horizontalMargin, 6);
    EXPECT_EQ(BrowserCell::fromIndex(model.index(0, ResultsModel::source)).kind, BrowserCell::Kind::text);
    EXPECT_EQ(model.index(0, 0).data(BrowserCell::pathRole).toString(), "/sounds/a.wav");

    // The detail is empty until it is switched on, and switching it on must reach views as one
    // data change. Only the name column then carries it; the category cell stays without.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setShowsDetail(true);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(BrowserCell::fromIndex(model.index(0, ResultsModel::name)).detail, "转场与掠过  ·  Dunmere");
    EXPECT_TRUE(BrowserCell::fromIndex(model.index(0, ResultsModel::category)).detail.isEmpty());
}

TEST(SectionsModel, CountChangeIsADataChangeOfThatRow)
{
    // The favourites section starts at 0, so the new counts alter just that row.
    SectionsModel model({{"全部音效", "waveform", 4}, {"收藏", "star", 0}, {"上升与反转", "arrow.up.right", 1}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Two counts for three sections: 4 equals the old value and sends nothing, 0 becomes 1 in row
    // 1, and the last section, given no count, keeps its 1.
    model.setCounts({4, 1});
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    const BrowserCell favorites = BrowserCell::fromIndex(model.index(1, 0));
    EXPECT_EQ(favorites.kind, BrowserCell::Kind::section);
    EXPECT_EQ(favorites.count, "1");
    EXPECT_EQ(favorites.symbol, "star");
    EXPECT_EQ(favorites.horizontalMargin, 9);
    EXPECT_EQ(BrowserCell::fromIndex(model.index(2, 0)).count, "1");
}

using BrowserModels = BrowserFixture;

// Both models under the tester while the library changes underneath, the favourites are
// toggled and the filter narrows and widens.
TEST_F(BrowserModels, StayConsistentAcrossALibraryChange)
{
    // Both testers stay attached to the end, so each later step is checked for consistent notices
    // as well as for its result.
    QAbstractItemModelTester results(&controller->resultsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester sections(&controller->sectionsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Narrowing the query removes rows; widening it inserts them back.
    QSignalSpy removed(&controller->resultsModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&controller->resultsModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&controller->resultsModel(), &QAbstractItemModel::modelReset);
    type("whoosh");
    EXPECT_EQ(browser().visibleSounds().size(), 1);
    type("");
    EXPECT_EQ(browser().visibleSounds().size(), 4);
    EXPECT_GT(removed.size(), 0);
    EXPECT_GT(inserted.size(), 0);
    // With four sounds both changes are small and in order, so a reset here would mean that the
    // narrow notices were given up without need.
    EXPECT_EQ(reset.size(), 0);

    // A favourite toggled: one row changes, the section count follows.
    browser().selectRow(2);
    controller->actions().toggleFavorite();
    EXPECT_EQ(resultCell(2, ResultsModel::star).text, "★");
    EXPECT_EQ(sectionCell(1).count, "1");

    // Sounds added and removed by the library.
    AudioState next = controller->library().state();
    // The edits go into a copy of the state; the library does not have them until the save below.
    Sound added = next.items.constFirst();
    added.id = QStringLiteral("added-1");
    added.name = QStringLiteral("Added 1");
    next.items.append(added);
    // One sound in and one out leaves four, so the totals checked below must come out unchanged.
    next.items.removeAt(1);
    ASSERT_TRUE(controller->library().save(next));
    // Comes after the save, because the window takes its rows from the library's current list.
    controller->libraryItemsReplaced(true);
    EXPECT_EQ(browser().visibleSounds().size(), 4);
    EXPECT_EQ(sectionCell(0).count, "4");
    // Removing the second sound moved this one up a row, so the selection has to follow the id and
    // not the row number.
    EXPECT_EQ(browser().selected()->id, "riser-1");

    // The favourites section, then the favourite unmarked inside it.
    views().sidebar->selectRow(1);
    ASSERT_EQ(browser().visibleSounds().size(), 1);
    browser().selectRow(0);
    // Unmarking the sound takes away the very row that is selected, which leaves the list empty
    // and the section count at 0.
    controller->actions().toggleFavorite();
    EXPECT_TRUE(browser().visibleSounds().isEmpty());
    EXPECT_EQ(sectionCell(1).count, "0");

    // Back to everything, a source, and the narrow layout's detail line.
    views().sidebar->selectRow(0);
    browser().chooseSource("Dunmere");
    EXPECT_EQ(browser().visibleSounds().size(), 3);
    resizeTo(560);
    EXPECT_EQ(resultCell(0, ResultsModel::name).detail, "转场与掠过  ·  Dunmere");
}

// A pass that found nothing new hands the library a new list of the same items: the search and
// the list move onto it without a notice or a change of selection, and go on answering from it.
TEST_F(BrowserModels, AnUnchangedLibraryInANewListIsTakenOver)
{
    QAbstractItemModelTester results(&controller->resultsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    browser().selectRow(1);
    const QString selected = browser().selected()->id;
    AudioState next = controller->library().state();
    // Building the list from iterators copies it into storage of its own. A plain assignment would
    // share the old storage, and there would be no new list to take over.
    next.items = QList<Sound>(next.items.cbegin(), next.items.cend());
    ASSERT_TRUE(controller->library().save(next));
    const QList<Sound> &items = controller->library().state().items;
    // Confirms that starting point: if both already shared storage, the sharing check after the
    // replacement would prove nothing.
    ASSERT_FALSE(items.isSharedWith(controller->resultsModel().items()));

    EXPECT_EQ(announced(controller->resultsModel(), [&] { controller->libraryItemsReplaced(false); }), Announcement{});
    // Equal content is not enough: the model must hold the library's own storage, not keep the
    // earlier list alive beside it.
    EXPECT_TRUE(controller->resultsModel().items().isSharedWith(items));
    EXPECT_EQ(browser().selected()->id, selected);
    EXPECT_EQ(views().results->selectedRow(), 1);

    type("木地板");
    EXPECT_EQ(filteredIds(), QStringList({selected}));
    // The filter leaves one sound, so the selected one moves from row 1 to row 0 and the selection
    // goes with it.
    EXPECT_EQ(views().results->selectedRow(), 0);
    EXPECT_TRUE(controller->resultsModel().items().isSharedWith(items));
}

} // namespace
