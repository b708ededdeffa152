#include "Fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace Fonts {

QFont system(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospacedDigits(int pixelSize, QFont::Weight weight)
{
    // The UI fonts in use draw their digits at one width already; keep the family.
    return system(pixelSize, weight);
}

void installApplicationFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    families.removeAll(QStringLiteral("Noto Sans CJK SC"));
    families.append(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies(families);
    QApplication::setFont(font);
}

} // namespace Fonts
