#pragma once

#include <QString>

#include <algorithm>

// `text` cut to at most `limit` UTF-16 units, never between the halves of a surrogate pair.
inline QString boundedText(QString text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = std::max<qsizetype>(limit, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    return text;
}
