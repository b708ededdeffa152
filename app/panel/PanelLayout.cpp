#include "PanelLayout.h"

#include "Fonts.h"

#include <QHBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

QFont PanelLayout::systemFont(int pixelSize, QFont::Weight weight)
{
    return Fonts::system(pixelSize, weight);
}

QLabel *PanelLayout::wrapping(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(systemFont(11));
    // Height for width: the label is as tall as its text wrapped at the width it gets. A new
    // policy would drop the flag the word wrap set, and the layout would then reserve the height
    // of the label's size hint, which wraps at half the width and so often holds an empty line.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QVBoxLayout *PanelLayout::column(const QList<QWidget *> &views)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(9);
    for (QWidget *view : views)
        layout->addWidget(view);
    return layout;
}

QWidget *PanelLayout::row(const QList<QWidget *> &views, const QList<QWidget *> &stretching)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *view : views)
        layout->addWidget(view, stretching.contains(view) ? 1 : 0, Qt::AlignVCenter);
    if (stretching.isEmpty())
        layout->addStretch(1);
    return row;
}

void PanelLayout::setTextColor(QLabel *label, const QColor &color)
{
    if (label->palette().color(QPalette::WindowText) == color)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

void PanelLayout::pin(QBoxLayout *layout, QWidget *container, int margin)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    container->setLayout(layout);
}
