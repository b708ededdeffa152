/*
 * Paints a rounded panel, optionally with an outline or a shadow, in the colours of its theme.
 * Painting looks the theme up each time; m_theme only remembers the last one seen, so that notices
 * which change nothing cause no repaint or signal.
 */
#include "Surface.h"

#include "Appearance.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

Surface::Surface(PaletteColor fill, qreal radius, bool outlined, bool raised, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius), m_outlined(outlined), m_raised(raised),
      m_theme(themeFor(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, &Surface::appearanceMayHaveChanged);
}

void Surface::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent may belong to a window with another override.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        appearanceMayHaveChanged();
}

void Surface::appearanceMayHaveChanged()
{
    const InterfaceTheme theme = themeFor(this);
    if (theme == m_theme)
        return;
    // Stored before the signal, so a slot that leads back here finds nothing changed.
    m_theme = theme;
    update();
    emit paletteMayHaveChanged();
}

void Surface::paintEvent(QPaintEvent *)
{
    const InterfaceTheme theme = themeFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Raised shapes leave room for the shadow; the half pixel centres the outline's stroke on
    // whole pixels.
    const qreal inset = m_raised ? 4.0 : m_outlined ? 0.5 : 0.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);

    if (m_raised) {
        // A soft shadow below the shape: black at 9 % spread over about 5 pixels, 1 pixel down.
        painter.setPen(Qt::NoPen);
        // Widest ring first, each adding to the last: alpha runs from 1 at ring 5 to 7 at ring 1,
        // darkest near the shape.
        for (int ring = 5; ring >= 1; --ring) {
            QPainterPath halo;
            const QRectF r = shape.adjusted(-ring * 0.8, -ring * 0.8 + 1, ring * 0.8, ring * 0.8 + 1);
            halo.addRoundedRect(r, m_radius + ring * 0.8, m_radius + ring * 0.8);
            painter.fillPath(halo, QColor(0, 0, 0, int(255 * 0.09 / 5.0 * (6 - ring) / 3.0)));
        }
    }
    painter.fillPath(path, m_fill.resolve(theme));
    if (m_outlined) {
        painter.setPen(QPen(Palette::border.resolve(theme), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}
