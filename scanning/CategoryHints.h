#pragma once

#include "Category.h"

#include <QList>
#include <QString>
#include <optional>

// Where the file-name keyword table finds nothing, real libraries still say a good deal about a
// sound: a category code at the start of the name (the Universal Category System's `WHSH`,
// `IMPCT`, `FOLY`…), keywords glued to other words or joined by camel case and digits, the
// categories' own search words, and the names of the folders the file sits in. This looks at
// those, in that order, and says which word decided.
struct CategoryHint {
    QString category;  // the name of one of the given categories
    QString word;      // the word of the name or folder that decided, as it was written

    bool operator==(const CategoryHint &) const = default;
};

// `name` is the file name without its extension; `folder` is the path of its folder relative to
// the scanned folder ("" for a file at the top). Only categories in `categories` are answered,
// never the unsorted fallback. Nothing when no word says anything.
std::optional<CategoryHint> categoryHint(const QString &name, const QString &folder,
                                         const QList<Category> &categories);
