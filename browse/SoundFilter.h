#pragma once

#include "Sound.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The browser's list rules as plain functions of values: which items a section, a source and a
// query keep, the source list, the category totals and the list's header texts.
namespace SoundFilter {

inline const QString allSection = QStringLiteral("全部音效");
inline const QString favoritesSection = QStringLiteral("收藏");
inline const QString allSources = QStringLiteral("全部来源");

// What the window's controls supply.
struct Input {
    QString section = allSection;
    std::optional<QString> source;   // none: every source; else every canonically equivalent one
    QString query;
};

// The query split at Unicode white space, empty pieces dropped, nothing else changed.
QStringList queryWords(const QString &query);

// name, source, category, the category's search words, then each tag, joined by single spaces.
QString searchText(const Sound &sound, const QHash<QString, QString> &terms);

// The items the input keeps, in library order. Indexes the items for this one call; a search
// that runs again and again keeps its SearchIndex (see SoundSearch).
QList<Sound> filter(const QList<Sound> &items, const Input &input, const QSet<QString> &favorites,
                    const QHash<QString, QString> &terms);

// A source as the source list shows it and the source filter compares it: its NFC form.
// Stored sources keep the form they were written in.
QString canonicalSource(const QString &source);

// The distinct sources in ascending code-point order, canonically equivalent texts as one
// entry in NFC.
QStringList sources(const QList<Sound> &items);

// Number of items per category name.
QHash<QString, int> totals(const QList<Sound> &items);

// A count as the browser shows it: the locale's digits with grouping.
QString formatCount(qint64 count, const QLocale &locale = QLocale::system());

// The count label: "<n> 条音效", or "无匹配项" for an empty list.
QString countText(qint64 results, const QLocale &locale = QLocale::system());

// The inspector title an empty state imposes, if any: the library is empty, or the query found nothing.
std::optional<QString> emptyStateTitle(qint64 libraryItems, qint64 results, qint64 queryWordCount);

} // namespace SoundFilter
