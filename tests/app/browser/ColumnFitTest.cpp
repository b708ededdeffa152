/*
 * Resizes the real window, drags a header edge and changes the list's length, then checks that the
 * visible columns fill the table's viewport to the pixel. The fixture's helpers for resizing,
 * adding sounds and choosing a source end by running the pending events, so that the check
 * measures geometry that has come to rest. The parameterised suites feed it window sizes and star
 * column widths; the other tests cover maximising, the scroll bar and mouse drags.
 */
#include "AudioLibrary.h"
#include "BrowserFixture.h"
#include "BrowserTable.h"
#include "LayoutBreakpoints.h"
#include "ResultsModel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace {

// The results table's columns measured against the viewport they are drawn in. Resizes here
// go through the window as the desktop delivers them; nothing calls the layout by hand.
class ColumnFit : public BrowserFixture {
protected:
    BrowserTable *table() const { return views().results; }
    QHeaderView *header() const { return table()->horizontalHeader(); }

    int visibleColumnsWidth() const
    {
        int sum = 0;
        for (int column = 0; column < ResultsModel::columnCount_; ++column) {
            if (!table()->isColumnHidden(column))
                sum += header()->sectionSize(column);
        }
        return sum;
    }

    // The window at a new size, in one step, and the events that follow handled.
    void resizeWindow(QSize size)
    {
        QWidget *window = views().window;
        window->resize(size);
        // The desktop may apply a new size later, so the test waits for it. A failed assertion
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }));
        settle();
    }

    // Runs the posted events (layout requests, deferred geometry) until none are left.
    static void settle()
    {
        // Handling one event can post another, such as a layout request that changes geometry, so
        // one pass may not be enough. The fixed number keeps the loop from running forever.
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Adds `count` sounds of the source "Bulk" to the library and lets the browser follow.
    void addBulkSounds(int count)
    {
        AudioState next = controller->library().state();
        // A copy and not a reference, because appending to the list can move its storage.
        const Sound model = next.items.constFirst();
        for (int i = 0; i < count; ++i) {
            Sound sound = model;
            sound.id = QStringLiteral("bulk-%1").arg(i);
            // The new texts replace the model's, so that typing "whoosh" later finds one sound and
            // not 61. The file path stays that of the model.
            sound.name = QStringLiteral("Bulk %1").arg(i);
            sound.source = QStringLiteral("Bulk");
            sound.category = QStringLiteral("Bulk");
            sound.tags.clear();
            next.items.append(sound);
        }
        ASSERT_TRUE(controller->library().save(next));
        controller->libraryItemsReplaced(true);
        settle();
    }

    void chooseSource(const QString &title)
    {
        const int index = views().sources->findText(title);
        // findText() gives -1 for an unknown title, and setting that index would clear the menu's
        // choice.
        ASSERT_GE(index, 0) << title.toStdString();
        views().sources->setCurrentIndex(index);
        controller->search().sourceChanged();
        settle();
    }

    // The columns fill the viewport exactly, and the header spans it with nothing left over.
    void expectColumnsFill(const std::string &step) const
    {
        // The viewport excludes the vertical scroll bar, so this width shrinks when the bar
        // appears. It must be above zero, or the comparisons below could hold for a table that
        // isn't laid out.
        const int viewport = table()->viewport()->width();
        EXPECT_GT(viewport, 0) << step;
        EXPECT_EQ(visibleColumnsWidth(), viewport) << step;
        EXPECT_EQ(header()->length(), viewport) << step;
        EXPECT_EQ(header()->viewport()->width(), viewport) << step;
        // The star column starts at the left edge, which also shows that the header isn't scrolled
        // sideways.
        EXPECT_EQ(header()->sectionViewportPosition(ResultsModel::star), 0) << step;
        if (!browser().narrow()) {
            // The columns right of the name (type and source, and in a wide window duration and
            // location) stay inside the viewport, at their own widths: the last one ends at its edge.
            int last = ResultsModel::columnCount_ - 1;
            // Walks back over hidden columns to the last visible one. It stops at source at the
            // latest, which is shown whenever the layout isn't narrow.
            while (table()->isColumnHidden(last))
                --last;
            EXPECT_GE(last, int(ResultsModel::source)) << step;
            EXPECT_EQ(header()->sectionViewportPosition(last) + header()->sectionSize(last), viewport) << step;
        }
    }
};

struct ResizeSequence {
    const char *name;
    QList<QSize> steps;
};

class ResizeSequences : public ColumnFit, public ::testing::WithParamInterface<ResizeSequence> {};

TEST_P(ResizeSequences, ColumnsFillTheViewportAfterEveryStep)
{
    // Checked before any resize too, since the first layout has no earlier one to correct it.
    expectColumnsFill("launch");
    for (const QSize &size : GetParam().steps) {
        resizeWindow(size);
        const std::string step = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // The bounds are exclusive: 795 is still regular and 794 compact, 575 is compact and 574
        // narrow.
        EXPECT_EQ(browser().compact(), size.width() < 795) << step;
        EXPECT_EQ(browser().narrow(), size.width() < 575) << step;
        EXPECT_EQ(table()->isColumnHidden(ResultsModel::duration), size.width() < LayoutBreakpoints::fileColumnsFrom) << step;
        EXPECT_EQ(table()->isColumnHidden(ResultsModel::location), size.width() < LayoutBreakpoints::fileColumnsFrom) << step;
        expectColumnsFill(step);
    }
}

// One window goes through a whole sequence, so each size starts from the layout the last one left.
// Going from 574 to 796, for example, leaves narrow and compact in a single step.
INSTANTIATE_TEST_SUITE_P(
    Steps, ResizeSequences,
    ::testing::Values(
        ResizeSequence{"shrinkAcrossBothBreakpoints", {{560, 780}, {1160, 780}}},
        ResizeSequence{"growAcrossBothBreakpoints", {{400, 600}, {1600, 900}, {420, 600}}},
        ResizeSequence{"stepsAroundTheBreakpoints",
                       {{795, 780}, {794, 780}, {575, 780}, {574, 780}, {796, 700}, {1000, 700}, {999, 700}, {1001, 700}}},
        ResizeSequence{"withinOneLayout", {{1200, 780}, {1000, 700}, {1500, 1000}, {900, 780}}},
        ResizeSequence{"heightOnly", {{1160, 540}, {1160, 1000}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ColumnFit, MaximiseAndRestoreRefitTheColumns)
{
    QWidget *window = views().window;
    const QSize normal = window->size();
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowState().testFlag(Qt::WindowMaximized); }));
    // The state flag can change before the new geometry arrives, so the size is waited for as
    // well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() != normal; }));
    settle();
    expectColumnsFill("maximised");
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == normal; }));
    settle();
    expectColumnsFill("restored");
}

TEST_F(ColumnFit, ScrollBarComingAndGoingRefitsTheColumns)
{
    addBulkSounds(60);
    resizeWindow({1000, 780});
    QScrollBar *bar = table()->verticalScrollBar();
    // 60 added sounds and the catalog's four, enough to need the scroll bar at this height.
    ASSERT_EQ(browser().visibleSounds().size(), 64);
    ASSERT_TRUE(bar->isVisible());
    expectColumnsFill("long list");
    // Measured with the bar shown. Once the list is short the viewport must be wider than this,
    // and the columns must have grown with it.
    const int narrowViewport = table()->viewport()->width();

    chooseSource("Dunmere");
    ASSERT_EQ(browser().visibleSounds().size(), 2);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_GT(table()->viewport()->width(), narrowViewport);
    expectColumnsFill("short list");

    // Typed while Dunmere is still chosen; widening the source afterwards brings back the 60 bulk
    // sounds, and the bar with them.
    type("Bulk");
    chooseSource("全部来源");
    ASSERT_EQ(browser().visibleSounds().size(), 60);
    EXPECT_TRUE(bar->isVisible());
    expectColumnsFill("long list again");

    // A resize while the bar is shown, then the list shortened in the new size.
    resizeWindow({560, 700});
    expectColumnsFill("narrow long list");
    type("whoosh");
    settle();
    ASSERT_EQ(browser().visibleSounds().size(), 1);
    EXPECT_FALSE(bar->isVisible());
    expectColumnsFill("narrow short list");
}

struct StarCase {
    const char *name;
    int requested;
    int expected;
};

class StarWidths : public ColumnFit, public ::testing::WithParamInterface<StarCase> {};

TEST_P(StarWidths, StarColumnIsClampedAndTheRestRefits)
{
    // One width for each of the regular, compact and narrow layouts.
    for (const int width : {1160, 700, 560}) {
        resizeWindow({width, 780});
        // Nothing runs the event loop before the checks below, so the clamping and the refit have
        // to happen within this call.
        header()->resizeSection(ResultsModel::star, GetParam().requested);
        EXPECT_EQ(header()->sectionSize(ResultsModel::star), GetParam().expected) << width;
        expectColumnsFill(std::to_string(width));
    }
    // The width the user chose stays through later resizes.
    resizeWindow({900, 700});
    // The clamped width is kept; it doesn't go back to the 43 pixels of launch.
    EXPECT_EQ(header()->sectionSize(ResultsModel::star), GetParam().expected);
    expectColumnsFill("after resize");
}

// The allowed range is 38 to 49, ends included: 20 becomes 38, 80 becomes 49 and 45 stays as it
// is.
INSTANTIATE_TEST_SUITE_P(Requests, StarWidths,
                         ::testing::Values(StarCase{"belowMinimum", 20, 38}, StarCase{"minimum", 38, 38},
                                           StarCase{"between", 45, 45}, StarCase{"maximum", 49, 49},
                                           StarCase{"aboveMaximum", 80, 49}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ColumnFit, UserDragsTheStarColumnsEdge)
{
    // A header receives its mouse events through its viewport, so the events are sent there.
    QWidget *titles = header()->viewport();
    const int y = titles->height() / 2;
    auto drag = [&](int from, int by) {
        QTest::mousePress(titles, Qt::LeftButton, Qt::NoModifier, QPoint(from, y));
        QTest::mouseMove(titles, QPoint(from + by / 2, y));
        QTest::mouseMove(titles, QPoint(from + by, y));
        QTest::mouseRelease(titles, Qt::LeftButton, Qt::NoModifier, QPoint(from + by, y));
        settle();
    };
    // The star column is leftmost, so its right edge is at its width less one: 43 - 1 = 42.
    const int edge = header()->sectionSize(ResultsModel::star) - 1;
    drag(edge, 4);
    EXPECT_EQ(header()->sectionSize(ResultsModel::star), 47);
    expectColumnsFill("wider");
    // The edge has moved, so it is read again. 47 + 30 would be 77, which is cut to 49; the drag
    // back asks for 49 - 30 = 19 and stops at 38.
    drag(header()->sectionSize(ResultsModel::star) - 1, 30);
    EXPECT_EQ(header()->sectionSize(ResultsModel::star), 49);
    expectColumnsFill("widest");
    drag(header()->sectionSize(ResultsModel::star) - 1, -30);
    EXPECT_EQ(header()->sectionSize(ResultsModel::star), 38);
    expectColumnsFill("narrowest");
}

} // namespace
