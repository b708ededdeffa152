#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserFixture.h"
#include "BrowserState.h"
#include "BrowserTable.h"
#include "InspectorPresenter.h"
#include "SoundFilter.h"
#include "TruncatingLabel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

namespace {

const QString rises = QStringLiteral("上升与反转");
const QString foley = QStringLiteral("拟音与动作");
const BrowserState::SourceChoice dunmere{QStringLiteral("Dunmere"), QStringLiteral("Dunmere"), std::nullopt};

// One way to change the filter: a widget as the user works it, the window's own operations, or
// the state itself.
struct ChoiceCase {
    const char *name;
    std::function<void(Controller &, const BrowserViews &)> choose;
    QString section;
    QString sourceTitle;   // empty: every source
    QString query;
    SoundFilter::SearchScope scope;
    QStringList ids;
};

// A failing case is named, not dumped.
void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.name;
}

class StateAndWidgets : public BrowserFixture, public ::testing::WithParamInterface<ChoiceCase> {
protected:
    // The widgets show what the state holds, and the list is the state's filter applied.
    void expectWidgetsAndListFollowTheState() const
    {
        const BrowserState &state = controller->state();
        const int row = int(controller->sectionsModel().names().indexOf(state.section()));
        EXPECT_EQ(views().sidebar->selectedRow(), row);
        EXPECT_EQ(views().sectionPicker->currentIndex(), row);
        EXPECT_EQ(views().listTitle->text(), state.section());
        EXPECT_EQ(views().sources->currentText(),
                  state.source().source ? state.source().title : SoundFilter::allSources);
        EXPECT_EQ(views().search->text(), state.query());
        EXPECT_EQ(views().search->scope(), state.scope());

        QStringList expected;
        for (const Sound &sound : SoundFilter::filter(controller->library().state().items, state.filter(),
                                                      controller->resultsModel().favorites(),
                                                      controller->search().terms()))
            expected.append(sound.id);
        EXPECT_EQ(filteredIds(), expected);
    }
};

TEST_P(StateAndWidgets, EveryWayOfChoosingGoesThroughTheState)
{
    const ChoiceCase &c = GetParam();
    c.choose(*controller, views());
    const BrowserState &state = controller->state();
    EXPECT_EQ(state.section(), c.section);
    EXPECT_EQ(state.source().source ? state.source().title : QString(), c.sourceTitle);
    EXPECT_EQ(state.query(), c.query);
    EXPECT_EQ(state.scope(), c.scope);
    EXPECT_EQ(filteredIds(), c.ids);
    expectWidgetsAndListFollowTheState();
}

const auto names = SoundFilter::SearchScope::namesAndTags;
const QStringList everything{"whoosh-1", "steps-1", "riser-1", "rain-1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, StateAndWidgets,
    ::testing::Values(
        ChoiceCase{"sidebar", [](Controller &, const BrowserViews &v) { v.sidebar->selectRow(3); }, rises, {}, {},
                   names, {"riser-1"}},
        ChoiceCase{"sectionPopUp",
                   [](Controller &, const BrowserViews &v) {
                       v.sectionPicker->setCurrentIndex(4);
                       emit v.sectionPicker->activated(4);
                   },
                   foley, {}, {}, names, {"steps-1"}},
        ChoiceCase{"sourceMenu",
                   [](Controller &, const BrowserViews &v) {
                       const int index = v.sources->findText("Dunmere");
                       v.sources->setCurrentIndex(index);
                       emit v.sources->activated(index);
                   },
                   SoundFilter::allSection, "Dunmere", {}, names, {"whoosh-1", "riser-1"}},
        ChoiceCase{"typed", [](Controller &c, const BrowserViews &) { c.browser().type("木地板 脚步"); },
                   SoundFilter::allSection, {}, "木地板 脚步", names, {"steps-1"}},
        ChoiceCase{"scopeMenu",
                   [](Controller &, const BrowserViews &v) { v.search->scopeMenu()->actions().at(1)->trigger(); },
                   SoundFilter::allSection, {}, {}, SoundFilter::SearchScope::allText, everything},
        ChoiceCase{"windowSetsQuery", [](Controller &c, const BrowserViews &) { c.browser().setQuery("dunmere"); },
                   SoundFilter::allSection, {}, "dunmere", names, {"whoosh-1", "riser-1"}},
        ChoiceCase{"windowChoosesSection", [](Controller &c, const BrowserViews &) { c.browser().chooseSection(rises); },
                   rises, {}, {}, names, {"riser-1"}},
        ChoiceCase{"windowChoosesSource", [](Controller &c, const BrowserViews &) { c.browser().chooseSource("Dunmere"); },
                   SoundFilter::allSection, "Dunmere", {}, names, {"whoosh-1", "riser-1"}},
        ChoiceCase{"stateSection", [](Controller &c, const BrowserViews &) { c.state().setSection(foley); }, foley, {},
                   {}, names, {"steps-1"}},
        ChoiceCase{"stateSource", [](Controller &c, const BrowserViews &) { c.state().setSource(dunmere); },
                   SoundFilter::allSection, "Dunmere", {}, names, {"whoosh-1", "riser-1"}},
        ChoiceCase{"stateQuery", [](Controller &c, const BrowserViews &) { c.state().setQuery("Whoosh 1"); },
                   SoundFilter::allSection, {}, "Whoosh 1", names, {"whoosh-1"}},
        ChoiceCase{"stateScope",
                   [](Controller &c, const BrowserViews &) { c.state().setScope(SoundFilter::SearchScope::allText); },
                   SoundFilter::allSection, {}, {}, SoundFilter::SearchScope::allText, everything},
        // Section and source together: the source menu keeps its choice across a section.
        ChoiceCase{"sourceThenSection",
                   [](Controller &c, const BrowserViews &v) {
                       c.browser().chooseSource("Dunmere");
                       v.sidebar->selectRow(3);
                   },
                   rises, "Dunmere", {}, names, {"riser-1"}}),
    [](const auto &info) { return std::string(info.param.name); });

using StateDrivesTheList = BrowserFixture;

// A widget changed by the program without its notice (no edit, no activation) is no choice: the
// next listing, for whatever reason, is still made from the state.
TEST_F(StateDrivesTheList, AWidgetChangedBehindTheStatesBackDoesNotFilter)
{
    views().search->setText("zzz");
    views().sources->setCurrentIndex(views().sources->findText("Dunmere"));
    views().sectionPicker->setCurrentIndex(3);
    controller->libraryItemsReplaced(true);
    EXPECT_EQ(filteredIds(), everything);
    EXPECT_TRUE(controller->state().query().isEmpty());
    EXPECT_FALSE(controller->state().source().source);
    EXPECT_EQ(controller->state().section(), SoundFilter::allSection);
}

// The selection is the state's: the list writes it, and a sound dropped from the list leaves it.
TEST_F(StateDrivesTheList, TheListsSelectionIsTheStates)
{
    QList<QList<Sound>> changes;
    QObject::connect(&controller->state(), &BrowserState::selectionChanged,
                     [&](const QList<Sound> &sounds) { changes.append(sounds); });
    browser().selectRow(2);
    ASSERT_EQ(changes.size(), 1);
    ASSERT_EQ(changes.at(0).size(), 1);
    EXPECT_EQ(changes.at(0).at(0).id, "riser-1");
    // A query that still lists it keeps it, and says nothing.
    type("riser");
    EXPECT_EQ(changes.size(), 1);
    type("whoosh");
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes.at(1).isEmpty());
    EXPECT_EQ(views().results->selectedRow(), -1);
}

// The order is the state's too: a title click sets the key, and a key set on the state moves the
// header's indicator and orders the list.
TEST_F(StateDrivesTheList, TheOrderIsTheStatesSortKey)
{
    QHeaderView *header = views().results->horizontalHeader();
    const QPoint name(header->sectionViewportPosition(ResultsModel::name) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    EXPECT_EQ(controller->state().sortKey(), (SortKey{SortColumn::name, false}));
    // How names collate is the locale's; the order only has to be another than the library's.
    const QStringList ascending = filteredIds();
    ASSERT_NE(ascending, everything);

    ASSERT_TRUE(controller->state().setSortKey(SortKey{SortColumn::name, true}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), int(ResultsModel::name));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(filteredIds(), descending);

    // The next click goes on from the state's key: back to library order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    EXPECT_FALSE(controller->state().sortKey());
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(filteredIds(), everything);
}

// A note in the hint line holds while the same sound is shown, also through a library update of
// it, and goes when another sound is selected.
TEST_F(StateDrivesTheList, ANoteHoldsUntilAnotherSoundIsSelected)
{
    const QString failure = InspectorText::playbackFailedText();
    breakSoundFile(3);
    browser().selectRow(3);
    browser().pressPlay();
    ASSERT_EQ(browser().hint(), failure);
    EXPECT_EQ(views().hint->toolTip(), failure);

    AudioState next = controller->library().state();
    next.items[3].tags = QStringList{"新标签"};
    ASSERT_TRUE(controller->library().save(next));
    controller->libraryItemsReplaced(true);
    EXPECT_EQ(browser().selected()->tags, QStringList({"新标签"}));
    EXPECT_EQ(browser().hint(), failure);

    browser().selectRow(0);
    const QString whoosh = catalog.items.at(0).path;
    EXPECT_EQ(browser().hint(), "~" + whoosh.mid(QDir::homePath().size()));
    EXPECT_EQ(views().hint->toolTip(), whoosh);
    EXPECT_EQ(controller->inspector().texts().hint, browser().hint());
}

} // namespace
