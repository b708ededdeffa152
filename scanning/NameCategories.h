#pragma once

#include "Category.h"

#include <QList>
#include <QString>
#include <optional>

// The category a file's name suggests, among the categories a pass holds: the first row of the
// file-name keyword table that matches and names one of them, else the fallback.
class NameCategories {
public:
    explicit NameCategories(QList<Category> categories);

    const QList<Category> &categories() const { return m_categories; }

    // The category guessed from a file name without its extension.
    QString infer(const QString &name) const;
    // The category of the keyword table's first row that matches `name` and names a category
    // held here; nothing when no row does.
    std::optional<QString> fromNameTable(const QString &name) const;
    // Where a file goes when nothing says where it belongs: 待试听 when held, else the last category.
    QString fallback() const;

private:
    QList<Category> m_categories;
};
