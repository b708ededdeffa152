/*
 * Draws a sound's peaks as bars, with the played part, the selection and the playhead, and turns
 * the left button's gestures into signals. Progress and selection are fractions of the plot's
 * width, so they hold at any size; fractionAt() leads from pixels to fractions and selectionRect()
 * back. A press, the moves and the release share m_gesture, which decides whether the result is a
 * click, a new selection or a drag. The setters store a value and ask for a repaint but emit
 * nothing, so an owner may call them while answering a signal.
 */
#include "WaveView.h"

#include "Appearance.h"
#include "Palette.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>

WaveView::WaveView(QWidget *parent) : QWidget(parent)
{
    // The pointer shows a hand over the selection, which can be dragged out.
    setMouseTracking(true);
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void WaveView::setPeaks(std::vector<float> peaks)
{
    m_peaks = std::move(peaks);
    update();
}

void WaveView::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void WaveView::setSelection(std::optional<Selection> selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    update();
}

QRectF WaveView::selectionRect() const
{
    if (!m_selection)
        return {};
    const QRectF plot = plotRect();
    const qreal left = plot.left() + plot.width() * m_selection->start;
    const qreal right = plot.left() + plot.width() * m_selection->end;
    // At least one pixel wide, so a very short selection can still be seen.
    return QRectF(left, plot.top(), std::max<qreal>(right - left, 1), plot.height());
}

QRectF WaveView::plotRect() const
{
    return QRectF(rect()).adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
}

double WaveView::fractionAt(qreal x) const
{
    const qreal offset = x - horizontalInset;
    const qreal w = width() - 2 * horizontalInset;
    // In a plot 200 wide, a point 50 past the inset gives 0.25. Points beyond either edge are
    // clamped to 0 or 1, so a drag that leaves the plot selects up to its edge. The width test
    // avoids a division by zero.
    const double fraction = w >= 1 ? offset / w : offset;
    return std::clamp(fraction, 0.0, 1.0);
}

QList<WaveView::Bar> WaveView::bars() const
{
    const QRectF plot = plotRect();
    QList<Bar> result;
    if (plot.width() <= 5 || plot.height() <= 5 || m_peaks.empty())
        return result;
    const auto n = qsizetype(m_peaks.size());
    // Bars are scaled to the loudest peak: with a maximum of 0.5, a peak of 0.25 fills half the
    // height. The floor of 0.01 avoids dividing by zero for silence and keeps near-silence low, so
    // a maximum of 0.002 reaches only a fifth.
    const float m = std::max(0.01f, *std::max_element(m_peaks.cbegin(), m_peaks.cend()));
    const qreal step = plot.width() / n;
    // The bar takes 64 % of its step and the rest is the gap: 100 peaks over 400 pixels give a
    // step of 4 and bars 2.56 wide. With steps under a pixel the minimum makes bars overlap.
    const qreal bw = std::max<qreal>(1, step * 0.64);
    const qreal middle = plot.center().y();
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const qreal level = std::min<qreal>(m_peaks[size_t(i)] / m, 1);
        // Silent stretches keep a bar one pixel high.
        const qreal h = std::max<qreal>(1, plot.height() * level);
        // A bar counts as played once the progress has passed its start. At 0.5 of 100 bars, 0 to
        // 49 are played and 50 is not, and at 0 none is.
        result.append({QRectF(plot.left() + i * step, middle - h / 2, bw, h), m_progress > double(i) / n});
    }
    return result;
}

void WaveView::paintEvent(QPaintEvent *)
{
    const InterfaceTheme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(background, Palette::well.resolve(theme));

    const QRectF plot = plotRect();
    // The same limit as in bars(): a plot this small shows just the background.
    if (plot.width() <= 5 || plot.height() <= 5)
        return;
    const qreal middle = plot.center().y();
    painter.setPen(QPen(Palette::border.resolve(theme), 1));
    painter.drawLine(QPointF(plot.left(), middle), QPointF(plot.right(), middle));
    // The middle line is already drawn, so a view without peaks shows that line alone.
    if (m_peaks.empty())
        return;

    painter.setPen(Qt::NoPen);
    const QColor played = Palette::accent.resolve(theme);
    const QColor unplayed = Palette::unplayed.resolve(theme);
    for (const Bar &bar : bars()) {
        painter.setBrush(bar.played ? played : unplayed);
        const qreal radius = bar.rect.width() / 2;
        painter.drawRoundedRect(bar.rect, radius, radius);
    }
    if (m_selection) {
        // The selection lies over the bars in the palette's selection colour: a light wash, so
        // played and unplayed bars stay apart under it, and solid edges where it starts and ends.
        const QColor highlight = Appearance::paletteFor(theme).color(QPalette::Active, QPalette::Highlight);
        const QRectF area = selectionRect();
        QColor wash = highlight;
        wash.setAlphaF(0.28);
        painter.fillRect(area, wash);
        painter.fillRect(QRectF(area.left(), area.top(), 1.5, area.height()), highlight);
        painter.fillRect(QRectF(area.right() - 1.5, area.top(), 1.5, area.height()), highlight);
    }
    // Drawn last, so the playhead stays visible over the selection; at 0 there is no line.
    if (m_progress > 0) {
        const qreal x = plot.left() + plot.width() * m_progress;
        painter.fillRect(QRectF(x, plot.top(), 1, plot.height()), played);
    }
}

void WaveView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // What the gesture becomes is decided as the pointer moves; a press that turns into a drag
    // (a new selection, or the selection dragged out) never seeks.
    m_pressPosition = event->position();
    const double fraction = fractionAt(event->position().x());
    // Both ends count as inside, and mouseMoveEvent() uses the same test for the cursor.
    const bool inside = m_selection && fraction >= m_selection->start && fraction <= m_selection->end;
    if (inside) {
        m_gesture = Gesture::pressedInSelection;
        emit pressInSelection();
    } else {
        if (m_selection) {
            // The old selection goes at the press, not at the release, so one click outside it
            // both deselects and seeks.
            setSelection(std::nullopt);
            emit deselect();
        }
        // Only a drawn waveform can be selected from; without one the press can only be a click.
        m_gesture = m_peaks.empty() ? Gesture::none : Gesture::pressed;
        // The release emits nothing for Gesture::none, so the seek has to be sent now.
        if (m_gesture == Gesture::none)
            emit seek(fraction);
    }
    event->accept();
}

void WaveView::mouseMoveEvent(QMouseEvent *event)
{
    // With mouse tracking on, moves arrive without a button too. They only set the cursor, which
    // is left alone while a gesture runs.
    if (!(event->buttons() & Qt::LeftButton) || m_gesture == Gesture::none) {
        const double fraction = fractionAt(event->position().x());
        const bool overSelection = m_selection && fraction >= m_selection->start && fraction <= m_selection->end;
        if (overSelection)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const bool moved = (event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance();
    // Once selecting, the distance no longer matters, so the selection can be drawn back to less
    // than the drag distance.
    if (m_gesture == Gesture::pressed && moved)
        m_gesture = Gesture::selecting;
    if (m_gesture == Gesture::selecting) {
        const double from = fractionAt(m_pressPosition.x());
        const double to = fractionAt(event->position().x());
        // Sorting the ends allows a drag to the left: from 0.6 to 0.2 selects 0.2 to 0.6. Equal
        // ends, as when both points lie beyond the same edge, leave no selection. Only the view
        // changes here; select is emitted at the release.
        setSelection(from == to ? std::nullopt : std::optional<Selection>({std::min(from, to), std::max(from, to)}));
    } else if (m_gesture == Gesture::pressedInSelection && moved) {
        // The drag runs its own loop until the drop; this gesture is over either way.
        m_gesture = Gesture::draggedOut;
        // The gesture is already marked as dragged out, so a move that arrives during the drag's
        // loop or after it cannot start a second drag.
        emit dragSelection();
    }
    event->accept();
}

void WaveView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Reset before anything is emitted, so a slot that runs an event loop finds no gesture open. A
    // press inside the selection that never moved emits nothing here, as pressInSelection was sent
    // at the press.
    const Gesture gesture = std::exchange(m_gesture, Gesture::none);
    if (gesture == Gesture::selecting && m_selection)
        emit select(m_selection->start, m_selection->end);
    // A press outside the selection that stayed within the drag distance was a click.
    else if (gesture == Gesture::pressed)
        emit seek(fractionAt(m_pressPosition.x()));
    event->accept();
}

void WaveView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

QSize WaveView::sizeHint() const
{
    return QSize(400, 66);
}
