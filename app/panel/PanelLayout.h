#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QBoxLayout;
class QColor;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The few layout pieces every page of the management window is made of. Sizes are in
// device-independent pixels.
struct PanelLayout {
    // The application's font at `pixelSize`, with `weight`.
    static QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
    // A wrapping label in the secondary text style (the caller colours it), as tall as its
    // text wrapped at the width the layout gives it.
    static QLabel *wrapping(const QString &text);
    // A vertical stack, spacing 9, whose views all take its full width.
    static QVBoxLayout *column(const QList<QWidget *> &views);
    // A horizontal row, spacing 8, centred vertically, views at their natural widths from the
    // leading edge; views in `stretching` take the remaining width.
    static QWidget *row(const QList<QWidget *> &views, const QList<QWidget *> &stretching = {});
    // Draws `label`'s text in `color`; a label already in that colour is left alone, so no
    // palette change is sent for nothing.
    static void setTextColor(QLabel *label, const QColor &color);
    // Installs `layout` on `container` with `margin` on every side.
    static void pin(QBoxLayout *layout, QWidget *container, int margin);
};
