#include "FixedPitchFace.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>

namespace FixedPitchFace {

const QString sample = [] {
    QString text;
    for (char c = 0x21; c < 0x7F; ++c)
        text.append(QLatin1Char(c));
    return text;
}();

bool rendersEqualAdvances(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal first = metrics.horizontalAdvance(sample.front());
    if (first <= 0)
        return false;
    for (const QChar c : sample) {
        // A glyph taken from a fallback face shows here too: it has its own advance.
        if (std::abs(metrics.horizontalAdvance(c) - first) > 0.01)
            return false;
    }
    return true;
}

QStringList candidates()
{
    QStringList families;
    const auto add = [&families](const QString &family) {
        if (!family.isEmpty() && !families.contains(family, Qt::CaseInsensitive))
            families.append(family);
    };
    add(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    QFont alias(QStringLiteral("monospace"));
    alias.setStyleHint(QFont::Monospace);
    add(QFontInfo(alias).family());
    for (const QString &family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family) || family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive))
            add(family);
    }
    return families;
}

QString choose(int pixelSize)
{
    for (const QString &family : candidates()) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
            continue;
        if (rendersEqualAdvances(font))
            return family;
    }
    return {};
}

} // namespace FixedPitchFace
