/*
 * Small builders that assemble panel content from labels, columns and rows. Except for a row's own
 * inner layout, what they return has no parent yet, so the caller must put it into a widget tree
 * or delete it.
 */
#include "PanelLayout.h"

#include "Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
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
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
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
    // A view named in stretching gets factor 1 and shares the spare width; the others get 0.
    for (QWidget *view : views)
        layout->addWidget(view, stretching.contains(view) ? 1 : 0, Qt::AlignVCenter);
    // With nothing to stretch, a trailing spacer takes the spare width and keeps the views
    // together at the leading edge.
    if (stretching.isEmpty())
        layout->addStretch(1);
    return row;
}

void PanelLayout::pin(QBoxLayout *layout, QWidget *container, int margin)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    container->setLayout(layout);
}
