#include "Appearance.h"
#include "WaveView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

namespace {

// A 424-pixel view: its plot runs from x = 12 to x = 412, so x = 12 + 400 f is the fraction f.
class WaveSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(424, 66);
        view.setPeaks(std::vector<float>(280, 0.5f));
        QObject::connect(&view, &WaveView::seek, [this](double f) { seeks.push_back(f); });
        QObject::connect(&view, &WaveView::select,
                         [this](double start, double end) { selected.push_back({start, end}); });
        QObject::connect(&view, &WaveView::deselect, [this] { ++deselects; });
        QObject::connect(&view, &WaveView::pressInSelection, [this] { ++pressesInside; });
        QObject::connect(&view, &WaveView::dragSelection, [this] { ++drags; });
    }

    static qreal xOf(double fraction) { return 12 + 400 * fraction; }

    void send(QEvent::Type type, double fraction, Qt::MouseButtons buttons)
    {
        const QPointF at(xOf(fraction), 30);
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    void press(double f) { send(QEvent::MouseButtonPress, f, Qt::LeftButton); }
    void move(double f) { send(QEvent::MouseMove, f, Qt::LeftButton); }
    void release(double f) { send(QEvent::MouseButtonRelease, f, Qt::NoButton); }
    void drag(double from, double to)
    {
        press(from);
        move((from + to) / 2);
        move(to);
        release(to);
    }

    WaveView view;
    std::vector<double> seeks;
    std::vector<WaveView::Selection> selected;
    int deselects = 0;
    int pressesInside = 0;
    int drags = 0;
};

TEST_F(WaveSelection, PressAndDragSelectsInEitherDirection)
{
    drag(0.25, 0.5);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NEAR(selected[0].start, 0.25, 1e-9);
    EXPECT_NEAR(selected[0].end, 0.5, 1e-9);
    // A press that becomes a drag does not seek: the part, once made, says where play starts.
    EXPECT_TRUE(seeks.empty());

    view.setSelection(std::nullopt);
    drag(0.75, 0.5);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_NEAR(selected[1].start, 0.5, 1e-9);
    EXPECT_NEAR(selected[1].end, 0.75, 1e-9);
    EXPECT_EQ(drags, 0);
}

TEST_F(WaveSelection, MovesWithinTheDragDistanceStayAClick)
{
    press(0.5);
    const QPointF near(xOf(0.5) + QApplication::startDragDistance() - 1, 30);
    QMouseEvent wobble(QEvent::MouseMove, near, view.mapToGlobal(near), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &wobble);
    // Whether it is a click is known only when the button comes up.
    EXPECT_TRUE(seeks.empty());
    release(0.5);
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(view.selection());
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(seeks[0], 0.5, 1e-9);
}

TEST_F(WaveSelection, ClickOutsideClearsAndSeeksClickInsideKeepsThePosition)
{
    view.setSelection(WaveView::Selection{0.25, 0.5});
    press(0.4);
    release(0.4);
    EXPECT_EQ(deselects, 0);
    EXPECT_EQ(pressesInside, 1);
    EXPECT_TRUE(view.selection());
    // Inside the part the pointer holds the part: the part plays from its start, not from here.
    EXPECT_TRUE(seeks.empty());

    press(0.9);
    release(0.9);
    EXPECT_EQ(deselects, 1);
    EXPECT_FALSE(view.selection());
    EXPECT_NEAR(seeks.back(), 0.9, 1e-9);
}

TEST_F(WaveSelection, DragFromInsideTheSelectionDragsItOut)
{
    view.setSelection(WaveView::Selection{0.25, 0.5});
    drag(0.3, 0.9);
    EXPECT_EQ(pressesInside, 1);
    EXPECT_EQ(drags, 1);
    // The selection stays as it was: the drag carried it, it did not select anew, nor seek.
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(view.selection(), (WaveView::Selection{0.25, 0.5}));
    EXPECT_TRUE(seeks.empty());
}

TEST_F(WaveSelection, PointerShowsAHandOverTheSelection)
{
    const auto hover = [this](double f) {
        const QPointF at(xOf(f), 30);
        QMouseEvent event(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    hover(0.4);
    EXPECT_NE(view.cursor().shape(), Qt::OpenHandCursor);
    view.setSelection(WaveView::Selection{0.25, 0.5});
    hover(0.4);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    hover(0.7);
    EXPECT_NE(view.cursor().shape(), Qt::OpenHandCursor);
    // Hovering selects nothing and seeks nowhere.
    EXPECT_TRUE(seeks.empty());
    EXPECT_TRUE(selected.empty());
}

TEST_F(WaveSelection, NothingToSelectWithoutAWaveform)
{
    view.setPeaks({});
    drag(0.25, 0.5);
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(view.selection());
    // A press can only be a click here, so it seeks at once, once.
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(seeks[0], 0.25, 1e-9);
}

TEST_F(WaveSelection, SelectionIsDrawnInThePalettesHighlightInBothThemes)
{
    EXPECT_TRUE(view.selectionRect().isEmpty());
    view.setSelection(WaveView::Selection{0.25, 0.5});
    const QRectF area = view.selectionRect();
    EXPECT_DOUBLE_EQ(area.left(), xOf(0.25));
    EXPECT_DOUBLE_EQ(area.right(), xOf(0.5));
    EXPECT_DOUBLE_EQ(area.top(), view.plotRect().top());
    EXPECT_DOUBLE_EQ(area.height(), view.plotRect().height());

    for (const QString &appearance : {QStringLiteral("NSAppearanceNameAqua"), QStringLiteral("NSAppearanceNameDarkAqua")}) {
        SCOPED_TRACE(appearance.toStdString());
        Appearance::shared().setApplicationOverride(appearance);
        const QColor highlight =
            Appearance::paletteFor(themeFor(&view)).color(QPalette::Active, QPalette::Highlight);
        view.setSelection(std::nullopt);
        const QImage plain = view.grab().toImage();
        view.setSelection(WaveView::Selection{0.25, 0.5});
        const QImage selectedImage = view.grab().toImage();
        // The selection's edges are solid highlight; inside, the wash tints bars and gaps alike
        // towards it; outside nothing changes.
        EXPECT_EQ(selectedImage.pixelColor(int(area.left()), 10).rgb(), highlight.rgb());
        EXPECT_EQ(selectedImage.pixelColor(int(area.right()) - 1, 10).rgb(), highlight.rgb());
        for (double f : {0.3, 0.35, 0.4, 0.45}) {
            const int x = int(xOf(f));
            EXPECT_NE(selectedImage.pixelColor(x, 9).rgb(), plain.pixelColor(x, 9).rgb()) << f;
        }
        for (double f : {0.1, 0.6, 0.9}) {
            const int x = int(xOf(f));
            EXPECT_EQ(selectedImage.pixelColor(x, 9).rgb(), plain.pixelColor(x, 9).rgb()) << f;
        }
    }
    Appearance::shared().setApplicationOverride(QString());
}

} // namespace
