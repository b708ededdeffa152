/*
 * Orders strings by code point rather than by raw UTF-16 unit, and uses that order to sort lists
 * and drop repeats.
 */
#include "CodePoints.h"

#include <algorithm>

bool CodePoints::less(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        // A surrogate stands for a code point above every BMP character.
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        // U+FF5E must sort before U+1F600, although its unit 0xFF5E is greater than the lead
        // surrogate 0xD83D.
        if (xs != ys)
            return !xs;
        return x < y;
    }
    return a.size() < b.size();
}

QStringList CodePoints::sortedUnique(QStringList list)
{
    std::sort(list.begin(), list.end(), &CodePoints::less);
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}
