#pragma once

#include <QString>

// A category name with one string of extra search words.
struct Category {
    QString name;
    QString terms;

    bool operator==(const Category &) const = default;
};
