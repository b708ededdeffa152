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

namespace {

// The system's own choices, as they resolve: almost always the answer, found without listing
// the font database (which takes milliseconds on a desktop with many fonts).
QStringList systemCandidates()
{
    QStringList families;
    families.append(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
    QFont alias(QStringLiteral("monospace"));
    alias.setStyleHint(QFont::Monospace);
    const QString resolved = QFontInfo(alias).family();
    if (!families.contains(resolved, Qt::CaseInsensitive))
        families.append(resolved);
    families.removeAll(QString());
    return families;
}

bool drawsAtOneWidth(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0 && rendersEqualAdvances(font);
}

} // namespace

QStringList candidates()
{
    QStringList families = systemCandidates();
    for (const QString &family : QFontDatabase::families()) {
        if (families.contains(family, Qt::CaseInsensitive))
            continue;
        if (QFontDatabase::isFixedPitch(family) || family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive))
            families.append(family);
    }
    return families;
}

QString choose(int pixelSize)
{
    const QStringList first = systemCandidates();
    for (const QString &family : first) {
        if (drawsAtOneWidth(family, pixelSize))
            return family;
    }
    for (const QString &family : candidates().mid(first.size())) {
        if (drawsAtOneWidth(family, pixelSize))
            return family;
    }
    return {};
}

} // namespace FixedPitchFace
