#pragma once

#include <QColor>
#include <QList>

class QImage;

// The measurements the scripted window checks make, as plain functions of values.
namespace CheckMath {

// Relative luminance (WCAG 2) of a colour, after conversion to sRGB.
double luminance(const QColor &color);

// Contrast ratio of two colours: (lighter + 0.05) / (darker + 0.05); 1 to 21, symmetric.
double contrast(const QColor &a, const QColor &b);

// Red, green, blue and alpha (0-255) at four fixed points of an image, in order; a point
// that cannot be read adds nothing, and a null image gives an empty list.
QList<int> iconSamples(const QImage &image);

// Two sample lists show the same picture: a is not empty, both have the same length and
// every component differs by less than 7.
bool matches(const QList<int> &a, const QList<int> &b);

} // namespace CheckMath
