#pragma once

#include "InterfaceTheme.h"
#include "Palette.h"

#include <QFont>
#include <QString>

class QPainter;
class QRect;

// What one table cell shows and how it is coloured, selected or not. Built anew for every
// request and painted by the tables' delegate; nothing is kept between paints.
class BrowserCell {
public:
    enum class Kind {
        section,   // symbol, name, count (the section list)
        star,      // "★" centred
        name,      // the sound's name; in the narrow layout with a detail line below
        text,      // one secondary text
    };

    Kind kind = Kind::text;
    QString text;
    QString detail;       // name cells in the narrow layout: category  ·  source
    QString count;        // section cells
    QString symbol;       // section cells: symbol image name, may be empty
    QString toolTip;
    int horizontalMargin = 6;

    // The colours of the current selection state; styleForSelection sets them.
    PaletteColor textColor;
    PaletteColor detailColor;
    PaletteColor symbolTint;

    // Applies the selected or unselected colours of this kind of cell.
    void styleForSelection(bool selected);
    // The cell's text colour as drawn in `theme`.
    QColor resolvedTextColor(InterfaceTheme theme) const { return textColor.resolve(theme); }

    // Draws the content inside `cell` (the row background is the row's business).
    void paint(QPainter &painter, const QRect &cell, InterfaceTheme theme, qreal devicePixelRatio) const;
};
