#pragma once

#include "InterfaceTheme.h"
#include "Palette.h"

#include <QFont>
#include <QModelIndex>
#include <QString>

class QPainter;
class QRect;

// What one table cell shows and how it is coloured, selected or not. Built from the model's
// index for every paint by the tables' delegate; nothing is kept between paints.
class BrowserCell {
public:
    // What the browser's models serve beside the display text and the tool tip.
    enum Role {
        idRole = Qt::UserRole,   // results: the sound's id
        countRole,               // sections: the formatted count
        kindRole,                // int(Kind)
        detailRole,              // results' name cells: the second line, or empty
        favoriteRole,            // results: bool
        symbolRole,              // sections: symbol image name
        nameRole,                // the sound's or the section's name
        categoryRole,
        sourceRole,
        pathRole,                // results: the sound's file
    };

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

    // The cell a model index shows, unstyled.
    static BrowserCell fromIndex(const QModelIndex &index);

    // Applies the selected or unselected colours of this kind of cell.
    void styleForSelection(bool selected);
    // The cell's text colour as drawn in `theme`.
    QColor resolvedTextColor(InterfaceTheme theme) const { return textColor.resolve(theme); }

    // Draws the content inside `cell` (the row background is the row's business).
    void paint(QPainter &painter, const QRect &cell, InterfaceTheme theme, qreal devicePixelRatio) const;
};
