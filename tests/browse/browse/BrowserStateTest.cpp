/*
 * Checks a state object that holds a browser's section, source, query, scope, sort key and
 * selection, and that tells of a change through one signal per value. A table runs each change on
 * a fresh state with a signal log attached, compares the setter's return value, the signals logged
 * and the value then held, and repeats the same change. The separate tests cover what a table row
 * can't: successive changes of one value, a selected sound with new tags, what a signal carries,
 * and the filter built from the values.
 */
#include "BrowserState.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Name and path follow from the id, so "a" lies at /sounds/a.wav, and two sounds made with the
// same id differ only in their tags.
Sound sound(const QString &id, const QStringList &tags = {})
{
    Sound made;
    made.id = id;
    made.name = id;
    made.path = QStringLiteral("/sounds/") + id + QStringLiteral(".wav");
    made.tags = tags;
    return made;
}

// Every signal the state sent, by name, in order.
class SignalLog {
public:
    // The lambdas capture this, so the log has to stay where it was built and live as long as the
    // state may still send: a copy would get no further names. Signals sent before the log exists
    // are not counted, so a test builds it after any setup it wants left out.
    explicit SignalLog(BrowserState &state)
    {
        QObject::connect(&state, &BrowserState::sectionChanged, [this] { names.append("section"); });
        QObject::connect(&state, &BrowserState::sourceChanged, [this] { names.append("source"); });
        QObject::connect(&state, &BrowserState::queryChanged, [this] { names.append("query"); });
        QObject::connect(&state, &BrowserState::scopeChanged, [this] { names.append("scope"); });
        QObject::connect(&state, &BrowserState::sortKeyChanged, [this] { names.append("sortKey"); });
        QObject::connect(&state, &BrowserState::selectionChanged, [this] { names.append("selection"); });
    }
    QStringList names;
};

struct ChangeCase {
    const char *name;
    // Applied to a state holding the defaults; then applied again.
    std::function<bool(BrowserState &)> change;
    const char *signal;   // the one signal the change sends; nullptr: none
    // Checked after both applications, so a repeat that altered the value without sending a signal
    // fails here too.
    std::function<bool(const BrowserState &)> holds;
};

// A failing case is named, not dumped.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

const BrowserState::SourceChoice dunmere{QStringLiteral("Dunmere"), QStringLiteral("Dunmere"), std::nullopt};
// The filter takes its source from the second part and its folder from the third, here 音效库 and 雨声;
// the first text does not reach it. A nullopt folder, as in dunmere, means the whole source.
const BrowserState::SourceChoice rainFolder{QStringLiteral("音效库 / 雨声"), QStringLiteral("音效库"),
                                            QStringLiteral("雨声")};

// Holds nothing itself: state and log are built inside the test body, so no case sees what another
// changed.
class BrowserStateChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(BrowserStateChanges, OneSignalPerChangeAndNoneWhenUnchanged)
{
    BrowserState state;
    SignalLog log(state);
    const ChangeCase &c = GetParam();

    const bool changed = c.change(state);
    EXPECT_EQ(changed, c.signal != nullptr);
    // The whole list is compared, so a signal for some other value fails the case just as a
    // doubled one does. The scope change must log exactly {"scope"}, and a nullptr case an empty
    // list.
    EXPECT_EQ(log.names, c.signal ? QStringList{QString::fromLatin1(c.signal)} : QStringList{});
    EXPECT_TRUE(c.holds(state));

    // The same value again changes nothing and says nothing.
    log.names.clear();
    // The change runs again on the state it has just altered, so each row must set a fixed value;
    // one that toggled or stepped would fail here.
    EXPECT_FALSE(c.change(state));
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(u',').toStdString();
    EXPECT_TRUE(c.holds(state));
}

// The name becomes part of the test's name, so it must be unique in this list and hold only ASCII
// letters, digits and underscores. Rows with a nullptr signal set what a new state already has,
// such as allSection, namesAndTags or no sort key, and so pin the defaults as well.
// severalSelected passes b before a and expects b, so the current sound is the first one given,
// whatever the ids.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserStateChanges,
    ::testing::Values(
        ChangeCase{"section", [](BrowserState &s) { return s.setSection(QStringLiteral("收藏")); }, "section",
                   [](const BrowserState &s) { return s.section() == QStringLiteral("收藏"); }},
        ChangeCase{"sameSection", [](BrowserState &s) { return s.setSection(SoundFilter::allSection); }, nullptr,
                   [](const BrowserState &s) { return s.section() == SoundFilter::allSection; }},
        ChangeCase{"source", [](BrowserState &s) { return s.setSource(dunmere); }, "source",
                   [](const BrowserState &s) { return s.source() == dunmere; }},
        ChangeCase{"folderOfASource", [](BrowserState &s) { return s.setSource(rainFolder); }, "source",
                   [](const BrowserState &s) { return s.source() == rainFolder; }},
        ChangeCase{"everySourceAgain", [](BrowserState &s) { return s.setSource({}); }, nullptr,
                   [](const BrowserState &s) { return !s.source().source; }},
        ChangeCase{"query", [](BrowserState &s) { return s.setQuery(QStringLiteral("脚步")); }, "query",
                   [](const BrowserState &s) { return s.query() == QStringLiteral("脚步"); }},
        // An empty text typed over nothing is no new query.
        ChangeCase{"emptyQuery", [](BrowserState &s) { return s.setQuery(QStringLiteral("")); }, nullptr,
                   [](const BrowserState &s) { return s.query().isEmpty(); }},
        ChangeCase{"scope", [](BrowserState &s) { return s.setScope(SoundFilter::SearchScope::allText); }, "scope",
                   [](const BrowserState &s) { return s.scope() == SoundFilter::SearchScope::allText; }},
        ChangeCase{"sameScope", [](BrowserState &s) { return s.setScope(SoundFilter::SearchScope::namesAndTags); },
                   nullptr, [](const BrowserState &s) { return s.scope() == SoundFilter::SearchScope::namesAndTags; }},
        ChangeCase{"sortKey", [](BrowserState &s) { return s.setSortKey(SortKey{SortColumn::duration, true}); },
                   "sortKey",
                   [](const BrowserState &s) { return s.sortKey() == SortKey{SortColumn::duration, true}; }},
        ChangeCase{"libraryOrder", [](BrowserState &s) { return s.setSortKey(std::nullopt); }, nullptr,
                   [](const BrowserState &s) { return !s.sortKey(); }},
        ChangeCase{"selection", [](BrowserState &s) { return s.setSelection({sound("a")}); }, "selection",
                   [](const BrowserState &s) { return s.current() && s.current()->id == QStringLiteral("a"); }},
        ChangeCase{"severalSelected", [](BrowserState &s) { return s.setSelection({sound("b"), sound("a")}); },
                   "selection",
                   [](const BrowserState &s) { return s.selection().size() == 2 && s.current()->id == "b"; }},
        ChangeCase{"nothingSelectedAgain", [](BrowserState &s) { return s.setSelection({}); }, nullptr,
                   [](const BrowserState &s) { return !s.current(); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BrowserState, DirectionAndColumnOfTheOrderAreEachAChange)
{
    BrowserState state;
    SignalLog log(state);
    EXPECT_TRUE(state.setSortKey(SortKey{SortColumn::name, false}));
    // Only the flag differs from the key before, and in the next step only the column. A
    // comparison that left out either part would lose one of the three signals.
    EXPECT_TRUE(state.setSortKey(SortKey{SortColumn::name, true}));
    EXPECT_TRUE(state.setSortKey(SortKey{SortColumn::category, true}));
    EXPECT_EQ(log.names, QStringList({"sortKey", "sortKey", "sortKey"}));
}

TEST(BrowserState, AnUpdatedSelectedSoundIsAChange)
{
    BrowserState state;
    // Selected before the log is connected, so the log holds the second selection's signal alone.
    state.setSelection({sound("a")});
    SignalLog log(state);
    // The library gave the same sound new tags: the inspector must hear of it.
    EXPECT_TRUE(state.setSelection({sound("a", {QStringLiteral("新标签")})}));
    EXPECT_EQ(log.names, QStringList({"selection"}));
    // Both selections hold the id "a", so a state that compared ids alone would still have the
    // sound without tags here.
    EXPECT_EQ(state.current()->tags, QStringList({"新标签"}));
}

// The lambdas run inside the setters, on direct connections, so a signal sent only later would
// come too late for the checks at the end.
TEST(BrowserState, SignalsCarryTheNewValue)
{
    BrowserState state;
    QString seenQuery;
    BrowserState::SourceChoice seenSource;
    QObject::connect(&state, &BrowserState::queryChanged, [&](const QString &query) {
        // The state already holds what the signal says.
        EXPECT_EQ(state.query(), query);
        seenQuery = query;
    });
    QObject::connect(&state, &BrowserState::sourceChanged,
                     [&](const BrowserState::SourceChoice &source) { seenSource = source; });
    state.setQuery(QStringLiteral("雨 夜"));
    state.setSource(rainFolder);
    // The check inside the lambda can't fail if the signal never comes. This one does, because the
    // value seen would still be empty.
    EXPECT_EQ(seenQuery, QStringLiteral("雨 夜"));
    EXPECT_EQ(seenSource, rainFolder);
}

TEST(BrowserState, FilterIsMadeOfTheValues)
{
    // No setScope follows, so the scope compared below can only have come from the constructor.
    BrowserState state(SoundFilter::SearchScope::allText);
    state.setSection(QStringLiteral("环境"));
    state.setSource(rainFolder);
    state.setQuery(QStringLiteral("夜"));
    // A copy taken at this moment; the checks after the source is cleared have to ask for the
    // filter again.
    const SoundFilter::Input input = state.filter();
    EXPECT_EQ(input.section, QStringLiteral("环境"));
    EXPECT_EQ(input.source, QStringLiteral("音效库"));
    EXPECT_EQ(input.folder, QStringLiteral("雨声"));
    EXPECT_EQ(input.query, QStringLiteral("夜"));
    EXPECT_EQ(input.scope, SoundFilter::SearchScope::allText);

    // Every source: no source and no folder.
    state.setSource({});
    EXPECT_FALSE(state.filter().source);
    // The folder goes with the choice it came in. One left behind would still narrow the list to
    // 雨声 while every source is meant to show.
    EXPECT_FALSE(state.filter().folder);
}

} // namespace
