#include "SoundOrder.h"

#include <gtest/gtest.h>

#include <QCollator>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

namespace {

// A sound with the members the order reads; the id says where it stands in the library.
Sound sound(const QString &id, const QString &name, std::optional<double> seconds = std::nullopt,
            std::optional<QString> folder = std::nullopt, const QString &source = "Foley Lab")
{
    Sound made{id, name, "/lib/" + id + ".wav", source, "拟音与动作", {}, {}};
    made.facts.duration = seconds;
    made.facts.folder = folder;
    return made;
}

QList<Sound> library()
{
    return {sound("a", "Jump10", 1.5, "Foley/Jumps"), sound("b", "jump2", std::nullopt, "UI"),
            sound("c", "Jump2", 0.25, std::nullopt, "Dunmere"), sound("d", "Alarm", 12.0, "foley"),
            sound("e", "jump1", 1.5, "Foley/Jumps/2"), sound("f", "Zip", 0.25, "ambience 10")};
}

QStringList idsIn(const QList<Sound> &items, const std::vector<int> &positions)
{
    QStringList ids;
    for (int position : positions)
        ids.append(items.at(position).id);
    return ids;
}

struct OrderCase {
    const char *name;
    SortKey key;
    QStringList expected;
};

class Orders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(Orders, SortsStablyWithUnknownLast)
{
    const QList<Sound> items = library();
    const SoundOrder order(items, GetParam().key);
    EXPECT_EQ(idsIn(items, order.positions()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Orders,
    ::testing::Values(
        // Numbers inside names compare as numbers; case is ignored, so "jump2" and "Jump2" tie
        // and keep their library order in either direction.
        OrderCase{"namesNatural", {SortColumn::name, false}, {"d", "e", "b", "c", "a", "f"}},
        OrderCase{"namesReversed", {SortColumn::name, true}, {"f", "a", "b", "c", "e", "d"}},
        // Equal lengths keep library order; unknown lengths stay last in either direction.
        OrderCase{"durations", {SortColumn::duration, false}, {"c", "f", "a", "e", "d", "b"}},
        OrderCase{"durationsReversed", {SortColumn::duration, true}, {"d", "a", "e", "c", "f", "b"}},
        OrderCase{"folders", {SortColumn::folder, false}, {"f", "d", "a", "e", "b", "c"}},
        OrderCase{"foldersReversed", {SortColumn::folder, true}, {"b", "e", "a", "d", "f", "c"}},
        OrderCase{"sourcesTieInLibraryOrder", {SortColumn::source, false}, {"c", "a", "b", "d", "e", "f"}},
        OrderCase{"categoriesAllTie", {SortColumn::category, true}, {"a", "b", "c", "d", "e", "f"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The search's answer in library order, put into the sort order: both ways of doing it (one walk
// over the order for many rows, a sort of the rows for a few) give the order's own sequence.
TEST(SoundOrder, ArrangesAnAnswerIntoTheOrder)
{
    QList<Sound> items;
    for (int i = 0; i < 400; ++i)
        items.append(sound(QString::number(i), QStringLiteral("Take %1").arg((i * 37) % 400), i % 7 ? std::optional(double(i % 13)) : std::nullopt));
    for (const SortKey key : {SortKey{SortColumn::name, false}, SortKey{SortColumn::duration, true}}) {
        const SoundOrder order(items, key);
        for (const int step : {1, 3, 50}) {
            QList<int> rows;
            for (int i = 0; i < items.size(); i += step)
                rows.append(i);
            QList<int> expected;
            for (int position : order.positions()) {
                if (position % step == 0)
                    expected.append(position);
            }
            EXPECT_EQ(order.arrange(rows), expected) << step;
        }
    }
    EXPECT_EQ(SoundOrder().arrange({4, 1, 2}), QList<int>({4, 1, 2}));
}

// A list long enough for the keys to be made and sorted in two halves gives the order a plain
// stable sort with the collator itself gives.
TEST(SoundOrder, LongListsAgreeWithAStableSortByTheCollator)
{
    QRandomGenerator random(7);
    const QStringList stems{"Take", "take", "TAKE ", "Door_", "door-", "Jump", "门", "雨声", "Zip"};
    QList<Sound> items;
    for (int i = 0; i < 30000; ++i) {
        const QString name = stems.at(random.bounded(stems.size())) + QString::number(random.bounded(5000));
        items.append(sound(QString::number(i), name));
    }
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const bool descending : {false, true}) {
        std::vector<int> expected(std::size_t(items.size()));
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int compared = collator.compare(items.at(a).name, items.at(b).name);
            return descending ? compared > 0 : compared < 0;
        });
        EXPECT_EQ(SoundOrder(items, {SortColumn::name, descending}).positions(), expected) << descending;
    }
}

TEST(SoundOrder, BelongsToTheListItWasMadeFor)
{
    const QList<Sound> items = library();
    const SoundOrder order(items, {});
    EXPECT_TRUE(order.isFor(items));
    QList<Sound> copy = items;
    EXPECT_TRUE(order.isFor(copy));
    copy.detach();
    EXPECT_FALSE(order.isFor(copy));
    // A new list of the same items takes the order over, as after a pass that found nothing new.
    SoundOrder adopted(items, {SortColumn::name, false});
    adopted.adopt(copy);
    EXPECT_TRUE(adopted.isFor(copy));
    EXPECT_EQ(idsIn(copy, adopted.positions()), QStringList({"d", "e", "b", "c", "a", "f"}));
    adopted.adopt(copy.mid(1));
    EXPECT_TRUE(adopted.isFor(copy));
}

} // namespace
