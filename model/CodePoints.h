#pragma once

#include <QString>
#include <QStringList>

// Code-point order, so that sorting never depends on UTF-16 surrogate layout or a locale.
class CodePoints {
public:
    static bool less(const QString &a, const QString &b);
    // Sorted ascending by code points, without repeats.
    static QStringList sortedUnique(QStringList list);
};
