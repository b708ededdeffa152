/*
 * Turns colours and icons into plain numbers that the window checks can compare. Luminance feeds
 * the contrast ratio, while icon sampling reduces an image to a short list of components that the
 * matcher compares with a tolerance. The functions keep no state between calls.
 */
#include "CheckMath.h"

#include <QColorSpace>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CheckMath {

namespace {

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int byte(float component)
{
    // std::lround rounds halves away from zero.
    return int(std::lround(double(component) * 255.0));
}

// The points are fractions of (width, height), y counted from the top row.
constexpr double samplePoints[4][2] = {{0.24, 0.5}, {0.5, 0.45}, {0.7, 0.5}, {0.51, 0.22}};

} // namespace

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QList<int> iconSamples(const QImage &source)
{
    QList<int> samples;
    if (source.isNull())
        return samples;
    QImage image = source;
    // Pixels of an image tagged with another colour space are read as sRGB values.
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    for (const auto &point : samplePoints) {
        // The product is truncated: a width of 128 at 0.24 gives 30.72, so column 30.
        const int x = int(image.width() * point[0]);
        const int y = int(image.height() * point[1]);
        if (!image.valid(x, y))
            continue;
        const QColor pixel = image.pixelColor(x, y).toRgb();
        if (!pixel.isValid())
            continue;
        samples << byte(pixel.redF()) << byte(pixel.greenF()) << byte(pixel.blueF()) << byte(pixel.alphaF());
    }
    return samples;
}

bool matches(const QList<int> &a, const QList<int> &b)
{
    // Two empty lists do not match, so a pair of missing icons cannot pass as equal.
    if (a.isEmpty() || a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Against 100, a value of 106 still matches and 107 does not.
        if (std::abs(a[i] - b[i]) >= 7)
            return false;
    }
    return true;
}

} // namespace CheckMath
