#include "SoundFilter.h"

#include <algorithm>
#include <bitset>
#include <memory>

namespace SoundFilter {

QStringList queryWords(const QString &query)
{
    QStringList words;
    qsizetype start = -1;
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
    text += sound.name;
    text += QLatin1Char(' ');
    text += sound.source;
    text += QLatin1Char(' ');
    text += sound.category;
    text += QLatin1Char(' ');
    const auto found = terms.constFind(sound.category);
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

namespace {
// A query word prepared for many case-insensitive searches: every code unit that folds to the
// word's first unit is known, so a search walks the text once and compares the word
// case-insensitively only where such a unit stands. The result is exactly that of
// QString::contains(word, Qt::CaseInsensitive).
class Needle {
public:
    explicit Needle(const QString &word) : m_word(word), m_starts(std::make_shared<std::bitset<0x10000>>())
    {
        const char16_t first = QChar::toCaseFolded(word.at(0).unicode());
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            if (QChar::toCaseFolded(char16_t(unit)) == first)
                m_starts->set(unit);
        }
    }

    bool foundIn(QStringView text) const
    {
        const qsizetype length = m_word.size();
        const char16_t *units = text.utf16();
        // Item texts are short: one pass over the units beats a search call per start unit.
        for (qsizetype at = 0; at + length <= text.size(); ++at) {
            if (m_starts->test(units[at]) && text.sliced(at, length).compare(m_word, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

private:
    QString m_word;
    std::shared_ptr<std::bitset<0x10000>> m_starts;
};
} // namespace

namespace {
// Whether a text is already in NFC because none of its code units can decompose, combine or
// reorder: everything below U+0300 is stable under normalisation.
bool plainlyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}

// The source filter: an item's source and the chosen one are the same source when they are
// canonically equivalent. Most items either match exactly or plainly differ; the rest are
// normalised once per distinct text.
class SourceMatch {
public:
    explicit SourceMatch(const QString &chosen) : m_chosen(canonicalSource(chosen)) {}

    bool operator()(const QString &source)
    {
        if (source == m_chosen)
            return true;
        if (plainlyComposed(source))
            return false;
        auto found = m_others.constFind(source);
        if (found == m_others.constEnd())
            found = m_others.insert(source, canonicalSource(source) == m_chosen);
        return *found;
    }

private:
    QString m_chosen;
    QHash<QString, bool> m_others;
};
} // namespace

QString canonicalSource(const QString &source)
{
    return plainlyComposed(source) ? source : source.normalized(QString::NormalizationForm_C);
}

QList<Sound> filter(const QList<Sound> &items, const Input &input, const QSet<QString> &favorites,
                    const QHash<QString, QString> &terms)
{
    const QStringList words = queryWords(input.query);
    std::optional<SourceMatch> sourceMatches;
    if (input.source)
        sourceMatches.emplace(*input.source);
    const bool favoritesOnly = input.section == favoritesSection;
    const bool anyCategory = input.section == allSection || favoritesOnly;
    QList<Needle> needles;
    for (const QString &word : words)
        needles.append(Needle(word));

    // A word never holds white space and the search text joins its pieces with spaces, so a word
    // occurs in the search text exactly when it occurs in one of the pieces. That lets each
    // piece be searched where it lies, and a category's search words be searched once per
    // category rather than once per item.
    QHash<QString, QList<bool>> termsMatch;
    auto categoryTermsMatch = [&](const QString &category) -> const QList<bool> & {
        auto found = termsMatch.find(category);
        if (found == termsMatch.end()) {
            const QString text = terms.value(category);
            QList<bool> matches;
            matches.reserve(words.size());
            for (const Needle &needle : std::as_const(needles))
                matches.append(needle.foundIn(text));
            found = termsMatch.insert(category, matches);
        }
        return *found;
    };
    auto matchesAll = [&](const Sound &sound) {
        const QList<bool> *inTerms = nullptr;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const Needle &needle = needles.at(i);
            if (needle.foundIn(sound.name) || needle.foundIn(sound.source) || needle.foundIn(sound.category))
                continue;
            if (!inTerms)
                inTerms = &categoryTermsMatch(sound.category);
            if (inTerms->at(i))
                continue;
            const bool inTags = std::any_of(sound.tags.cbegin(), sound.tags.cend(), [&](const QString &tag) {
                return needle.foundIn(tag);
            });
            if (!inTags)
                return false;
        }
        return true;
    };

    QList<Sound> kept;
    for (const Sound &sound : items) {
        if (sourceMatches && !(*sourceMatches)(sound.source))
            continue;
        if (favoritesOnly && !favorites.contains(sound.id))
            continue;
        if (!anyCategory && sound.category != input.section)
            continue;
        if (!words.isEmpty() && !matchesAll(sound))
            continue;
        kept.append(sound);
    }
    return kept;
}

QStringList sources(const QList<Sound> &items)
{
    // Canonically equivalent sources are one entry, listed in NFC.
    QSet<QString> stored;
    QSet<QString> listed;
    QList<std::pair<QList<uint>, QString>> keyed;
    for (const Sound &sound : items) {
        if (stored.contains(sound.source))
            continue;
        stored.insert(sound.source);
        QString canonical = canonicalSource(sound.source);
        if (listed.contains(canonical))
            continue;
        listed.insert(canonical);
        keyed.append({canonical.toUcs4(), canonical});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList result;
    result.reserve(keyed.size());
    for (const auto &entry : keyed)
        result.append(entry.second);
    return result;
}

QHash<QString, int> totals(const QList<Sound> &items)
{
    QHash<QString, int> counts;
    for (const Sound &sound : items)
        ++counts[sound.category];
    return counts;
}

QString formatCount(qint64 count, const QLocale &locale)
{
    QLocale grouped = locale;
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
    if (libraryItems == 0)
        return QStringLiteral("用右上角的「音频管理」开始收录");
    if (results == 0 && queryWordCount > 0)
        return QStringLiteral("试试更短的关键词或更换筛选");
    return std::nullopt;
}

} // namespace SoundFilter
