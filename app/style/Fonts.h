#pragma once

#include <QFont>

// Fonts of the windows. Sizes are logical pixels, the unit the layouts are drawn in, so a
// "13 point" label is 13 pixels tall whatever the screen's DPI setting says.
namespace Fonts {
// The application font (desktop UI font, then Noto Sans CJK SC) at a size and weight.
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
// The same with digits of equal width where the font offers them.
QFont monospacedDigits(int pixelSize, QFont::Weight weight = QFont::Normal);
// Makes the application font list the desktop's UI font, then "Noto Sans CJK SC", so Han text
// always takes Simplified Chinese shapes.
void installApplicationFont();
} // namespace Fonts
