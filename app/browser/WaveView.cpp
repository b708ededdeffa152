#include "WaveView.h"

#include "Appearance.h"
#include "Palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

WaveView::WaveView(QWidget *parent) : QWidget(parent)
{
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

QRectF WaveView::plotRect() const
{
    return QRectF(rect()).adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
}

double WaveView::fractionAt(qreal x) const
{
    const qreal offset = x - horizontalInset;
    const qreal w = width() - 2 * horizontalInset;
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
    const float m = std::max(0.01f, *std::max_element(m_peaks.cbegin(), m_peaks.cend()));
    const qreal step = plot.width() / n;
    const qreal bw = std::max<qreal>(1, step * 0.64);
    const qreal middle = plot.center().y();
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const qreal level = std::min<qreal>(m_peaks[size_t(i)] / m, 1);
        const qreal h = std::max<qreal>(1, plot.height() * level);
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
    if (plot.width() <= 5 || plot.height() <= 5)
        return;
    const qreal middle = plot.center().y();
    painter.setPen(QPen(Palette::border.resolve(theme), 1));
    painter.drawLine(QPointF(plot.left(), middle), QPointF(plot.right(), middle));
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
    const double fraction = fractionAt(event->position().x());
    if (seek)
        seek(fraction);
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
