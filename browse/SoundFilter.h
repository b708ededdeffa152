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

// Where the query words are looked for.
enum class SearchScope {
    namesAndTags,   // name, source, category with its search words, tags (searchText)
    allText,        // those, and the folder, the alternates' file names and the embedded text
};
// The scope's title in the search field's menu.
QString scopeTitle(SearchScope scope);
// The search field's placeholder while the scope is chosen: it names the scope first, so the
// scope still shows when a narrow field cuts the rest.
QString scopePlaceholder(SearchScope scope);

// What the window's controls supply.
struct Input {
    QString section = allSection;
    std::optional<QString> source;   // none: every source; else every canonically equivalent one
    QString query;
    SearchScope scope = SearchScope::namesAndTags;
    // With a source: only its sounds whose folder (relative to their scan folder) is this one or
    // lies below it.
    std::optional<QString> folder;
};

// The query split at Unicode white space, empty pieces dropped, nothing else changed.
QStringList queryWords(const QString &query);

// name, source, category, the category's search words, then each tag, joined by single spaces.
QString searchText(const Sound &sound, const QHash<QString, QString> &terms);

// What the whole-text scope looks in beyond searchText: the folder, each alternate's file name
// and the embedded text, joined by single spaces.
QString fileText(const Sound &sound);

// The text a scope searches: searchText, and for the whole text fileText after a space.
QString scopeText(const Sound &sound, const QHash<QString, QString> &terms, SearchScope scope);

// Whether a folder `own` is `folder` or lies below it ("" holds every folder).
bool inFolder(QStringView own, QStringView folder);
// The same for a sound's folder; a sound of unknown folder is in none.
bool inFolder(const SoundFacts &facts, QStringView folder);

// The first component of a sound's folder: "" at the top of its scan folder or when unknown.
QStringView topFolder(const SoundFacts &facts);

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

// One entry of the source menu: a source, or one first-level folder of a source that is a scan
// folder's name ("音效库 / 雨声").
struct SourceEntry {
    QString title;
    QString source;
    std::optional<QString> folder;
    bool operator==(const SourceEntry &) const = default;
};

// The sources() in their order, each followed by its first-level folders in the same order
// when the source is one of `scanFolderNames` (the last components of the scan folders).
QList<SourceEntry> sourceEntries(const QList<Sound> &items, const QSet<QString> &scanFolderNames);

// Number of items per category name.
QHash<QString, int> totals(const QList<Sound> &items);

// A count as the browser shows it: the locale's digits with grouping.
QString formatCount(qint64 count, const QLocale &locale = QLocale::system());

// The count label: "<n> 条音效", or "无匹配项" for an empty list.
QString countText(qint64 results, const QLocale &locale = QLocale::system());

// The inspector title an empty state imposes, if any: the library is empty, or the query found nothing.
std::optional<QString> emptyStateTitle(qint64 libraryItems, qint64 results, qint64 queryWordCount);

} // namespace SoundFilter
