#pragma once

#include "Category.h"
#include "Sound.h"

#include <QList>

// The shipped, read-only list of sounds and the authoritative category list.
struct Catalog {
    QList<Sound> items;
    QList<Category> categories;

    bool operator==(const Catalog &) const = default;
};
