#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The monochrome symbol images in resources/symbols/<name>.svg, tinted when drawn.
namespace Symbols {
// Whether resources/symbols/<name>.svg exists.
bool exists(const QString &name);
// The symbol filled with `tint`, `pixelSize` logical pixels square, drawn for `devicePixelRatio`.
// A null pixmap when there is no such symbol.
QPixmap pixmap(const QString &name, const QColor &tint, int pixelSize, qreal devicePixelRatio = 1.0);
// An icon with the symbol at 1x and 2x; a null icon when there is no such symbol.
QIcon icon(const QString &name, const QColor &tint, int pixelSize);
// The logical pixel size of a symbol configured at a point size, as in the windows' buttons.
inline int pixelSizeForPoints(int points) { return points + 2; }
} // namespace Symbols
