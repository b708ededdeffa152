#include "PopUpButton.h"

#include "Appearance.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

PopUpButton::PopUpButton(QWidget *parent) : QComboBox(parent)
{
    // Entries wider than the screen are cut in the middle in the list too.
    view()->setTextElideMode(Qt::ElideMiddle);
    connect(this, &QComboBox::currentTextChanged, this, &PopUpButton::updateToolTip);
}

int PopUpButton::textRoom() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The styles draw the text a pixel in from each side of that field.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return std::max(0, room);
}

QString PopUpButton::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textRoom());
}

void PopUpButton::updateToolTip()
{
    const QString text = currentText();
    setToolTip(shownText() == text ? QString() : text);
}

void PopUpButton::showPopup()
{
    QComboBox::showPopup();
    // The list's frame, padding and scroll bar are settled once it is shown: the list then
    // widens by what its widest entry still lacks, staying on the screen.
    QAbstractItemView *list = view();
    QWidget *popup = list->window();
    int widest = 0;
    for (int row = 0; row < count(); ++row)
        widest = std::max({widest, list->fontMetrics().horizontalAdvance(itemText(row)),
                           fontMetrics().horizontalAdvance(itemText(row))});
    // In the list's font or the button's, whichever the style draws with; some styles'
    // delegates report less than the text. 16 px leave room for an entry's padding.
    const int entries = std::max(list->sizeHintForColumn(modelColumn()), widest + 16);
    const int lacking = entries - list->viewport()->width();
    if (lacking <= 0 || popup == window())
        return;
    QRect frame = popup->geometry();
    frame.setWidth(frame.width() + lacking);
    if (const QScreen *shown = popup->screen()) {
        const QRect room = shown->availableGeometry();
        frame.setWidth(std::min(frame.width(), room.width()));
        if (frame.right() > room.right())
            frame.moveRight(room.right());
    }
    popup->setGeometry(frame);
}

void PopUpButton::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void PopUpButton::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    // A new font or style sheet changes what fits.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateToolTip();
}

void PopUpButton::paintEvent(QPaintEvent *)
{
    // As the combo box paints itself, with the entry cut to fit.
    QStylePainter frame(this);
    frame.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    frame.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    frame.drawControl(QStyle::CE_ComboBoxLabel, option);
    frame.end();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Palette::secondary.resolve(themeFor(this));
    painter.setPen(QPen(isEnabled() ? color : color.lighter(150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(width() - 14.5, height() / 2.0);
    // Up and down chevrons, as pop-up buttons show them.
    QPainterPath path;
    path.moveTo(centre + QPointF(-3.2, -1.6));
    path.lineTo(centre + QPointF(0, -4.6));
    path.lineTo(centre + QPointF(3.2, -1.6));
    path.moveTo(centre + QPointF(-3.2, 1.6));
    path.lineTo(centre + QPointF(0, 4.6));
    path.lineTo(centre + QPointF(3.2, 1.6));
    painter.drawPath(path);
}
