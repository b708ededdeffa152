/*
 * Narrows a list of sounds by section, source and query, and prepares the counts and texts shown
 * with it. filter() splits the query once, drops sounds by the plain comparisons first, and builds
 * the longer search text only when there are words to look for. The functions keep nothing between
 * calls, so their results depend on the arguments alone.
 */
#include "SoundFilter.h"

#include <algorithm>

namespace SoundFilter {

QStringList queryWords(const QString &query)
{
    QStringList words;
    qsizetype start = -1;
    // The loop runs one step past the end, which counts as a space and closes the last word. For "
    // ab c", a word starts at 1 and closes at 3 as "ab", and the next starts at 4 and closes at 5
    // as "c".
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        if (space && start >= 0) {
            words.append(query.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

namespace {
void buildSearchText(QString &text, const Sound &sound, const QHash<QString, QString> &terms)
{
    text.clear();
    text += sound.name;
    // The spaces keep a word from matching across two fields: name "Door" and source "Bell" do not
    // match "orbe".
    text += QLatin1Char(' ');
    text += sound.source;
    text += QLatin1Char(' ');
    text += sound.category;
    text += QLatin1Char(' ');
    const auto found = terms.constFind(sound.category);
    // A category without an entry simply adds no extra terms.
    if (found != terms.constEnd())
        text += *found;
    for (const QString &tag : sound.tags) {
        text += QLatin1Char(' ');
        text += tag;
    }
}
} // namespace

QString searchText(const Sound &sound, const QHash<QString, QString> &terms)
{
    QString text;
    buildSearchText(text, sound, terms);
    return text;
}

QList<Sound> filter(const QList<Sound> &items, const Input &input, const QSet<QString> &favorites,
                    const QHash<QString, QString> &terms)
{
    const QStringList words = queryWords(input.query);
    const bool favoritesOnly = input.section == favoritesSection;
    // All and favourites are not categories of their own, so neither compares the sound's
    // category.
    const bool anyCategory = input.section == allSection || favoritesOnly;
    QList<Sound> kept;
    // One buffer for every item's search text: built afresh per item, allocated once.
    QString text;
    text.reserve(256);
    for (const Sound &sound : items) {
        // An unset source admits every sound; a set one must match exactly.
        if (input.source && sound.source != *input.source)
            continue;
        if (favoritesOnly && !favorites.contains(sound.id))
            continue;
        if (!anyCategory && sound.category != input.section)
            continue;
        if (!words.isEmpty()) {
            buildSearchText(text, sound, terms);
            // Every word must occur somewhere, in any order and as part of a longer word: "1
            // whoosh" also finds "Whoosh 12".
            const bool all = std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
                return text.contains(word, Qt::CaseInsensitive);
            });
            if (!all)
                continue;
        }
        kept.append(sound);
    }
    return kept;
}

QStringList sources(const QList<Sound> &items)
{
    QSet<QString> seen;
    QList<std::pair<QList<uint>, QString>> keyed;
    for (const Sound &sound : items) {
        if (seen.contains(sound.source))
            continue;
        seen.insert(sound.source);
        // The key holds composed code points because comparing QString directly goes by UTF-16
        // units, which would put U+1F600 before U+FF01. The source's own spelling is kept beside
        // it for the result.
        keyed.append({sound.source.normalized(QString::NormalizationForm_C).toUcs4(), sound.source});
    }
    // Two spellings that differ only in composition have equal keys and keep the order in which
    // they first appeared.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    result.reserve(keyed.size());
    for (const auto &entry : keyed)
        result.append(entry.second);
    return result;
}

QHash<QString, int> totals(const QList<Sound> &items)
{
    QHash<QString, int> counts;
    // A new key starts at 0. Categories without sounds get no entry.
    for (const Sound &sound : items)
        ++counts[sound.category];
    return counts;
}

QString formatCount(qint64 count, const QLocale &locale)
{
    QLocale grouped = locale;
    // Only the flag that suppresses grouping is cleared, so 1234 reads "1,234" in an English
    // locale.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(count);
}

QString countText(qint64 results, const QLocale &locale)
{
    if (results == 0)
        return QStringLiteral("无匹配项");
    return formatCount(results, locale) + QStringLiteral(" 条音效");
}

std::optional<QString> emptyStateTitle(qint64 libraryItems, qint64 results, qint64 queryWordCount)
{
    // Tested first, because an empty library also has no results and would otherwise get the
    // search hint.
    if (libraryItems == 0)
        return QStringLiteral("用右上角的「音频管理」开始收录");
    if (results == 0 && queryWordCount > 0)
        return QStringLiteral("试试更短的关键词或更换筛选");
    // An empty result without query words gets no title either.
    return std::nullopt;
}

} // namespace SoundFilter
