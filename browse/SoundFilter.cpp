#include "SoundFilter.h"

#include "SearchIndex.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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

QString scopeTitle(SearchScope scope)
{
    return scope == SearchScope::allText ? QStringLiteral("全部文本") : QStringLiteral("名称与标签");
}

QString scopePlaceholder(SearchScope scope)
{
    return QStringLiteral("搜索") + scopeTitle(scope) + QStringLiteral("，如「脚步」或 Whoosh");
}

QString fileText(const Sound &sound)
{
    QString text = sound.facts.folder.value_or(QString());
    for (const QString &alternate : sound.alternates) {
        text += QLatin1Char(' ');
        text += QStringView(alternate).mid(alternate.lastIndexOf(QLatin1Char('/')) + 1);
    }
    text += QLatin1Char(' ');
    text += sound.facts.text;
    return text;
}

QString scopeText(const Sound &sound, const QHash<QString, QString> &terms, SearchScope scope)
{
    QString text = searchText(sound, terms);
    if (scope == SearchScope::allText)
        text += QLatin1Char(' ') + fileText(sound);
    return text;
}

bool inFolder(QStringView own, QStringView folder)
{
    if (folder.isEmpty())
        return true;
    return own.startsWith(folder) && (own.size() == folder.size() || own.at(folder.size()) == QLatin1Char('/'));
}

bool inFolder(const SoundFacts &facts, QStringView folder)
{
    return facts.folder && inFolder(*facts.folder, folder);
}

QStringView topFolder(const SoundFacts &facts)
{
    if (!facts.folder)
        return {};
    const QString &folder = *facts.folder;
    const qsizetype slash = folder.indexOf(QLatin1Char('/'));
    return slash < 0 ? QStringView(folder) : QStringView(folder).left(slash);
}

namespace {
// Whether a text is already in NFC because none of its code units can decompose, combine or
// reorder: everything below U+0300 is stable under normalisation.
bool plainlyComposed(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}
} // namespace

QString canonicalSource(const QString &source)
{
    return plainlyComposed(source) ? source : source.normalized(QString::NormalizationForm_C);
}

QList<Sound> filter(const QList<Sound> &items, const Input &input, const QSet<QString> &favorites,
                    const QHash<QString, QString> &terms)
{
    const SearchIndex index(items, terms, input.scope == SearchScope::allText);
    SearchIndex::Scratch scratch;
    const QList<int> rows = index.filter(input, favorites, scratch);
    QList<Sound> kept;
    kept.reserve(rows.size());
    for (int row : rows)
        kept.append(items.at(row));
    return kept;
}

namespace {
// How many items hold each text of one member (source, category). The library's reader keeps one
// string per distinct text, so a large library's items share a handful of strings: each item
// costs a comparison of two pointers rather than hashing its text (a million items: 0.22 s by
// text, a few milliseconds by string). Past 64 strings the rest are counted by text.
QHash<QString, int> countTexts(const QList<Sound> &items, QString Sound::*member)
{
    constexpr size_t mostStrings = 64;
    std::vector<std::pair<QString, int>> strings;
    size_t last = 0;
    QHash<QString, int> counts;
    for (const Sound &sound : items) {
        const QString &text = sound.*member;
        const auto same = [&text](const std::pair<QString, int> &entry) {
            return entry.first.constData() == text.constData() && entry.first.size() == text.size();
        };
        if (last < strings.size() && same(strings[last])) {
            ++strings[last].second;
            continue;
        }
        const auto found = std::find_if(strings.begin(), strings.end(), same);
        if (found != strings.end()) {
            last = size_t(found - strings.begin());
            ++found->second;
        } else if (strings.size() < mostStrings) {
            last = strings.size();
            strings.emplace_back(text, 1);
        } else {
            ++counts[text];
        }
    }
    for (const auto &[text, count] : strings)
        counts[text] += count;
    return counts;
}
} // namespace

QStringList sources(const QList<Sound> &items)
{
    // Canonically equivalent sources are one entry, listed in NFC.
    QSet<QString> listed;
    QList<std::pair<QList<uint>, QString>> keyed;
    const QHash<QString, int> stored = countTexts(items, &Sound::source);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QString canonical = canonicalSource(it.key());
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

namespace {
QList<SourceEntry> plainEntries(const QStringList &sources)
{
    QList<SourceEntry> entries;
    entries.reserve(sources.size());
    for (const QString &source : sources)
        entries.append(SourceEntry{source, source, std::nullopt});
    return entries;
}
} // namespace

QList<SourceEntry> sourceEntries(const QList<Sound> &items, const QSet<QString> &scanFolderNames)
{
    const QStringList listed = sources(items);
    // By canonical source, only those of scan folders (nodes stay put); the folders are views of the
    // items' own texts, which stay as they are during the call.
    std::map<QString, QSet<QStringView>> folders;
    QSet<QString> canonicalNames;
    for (const QString &name : scanFolderNames)
        canonicalNames.insert(canonicalSource(name));
    if (canonicalNames.isEmpty())
        return plainEntries(listed);
    // The library's reader and the scan keep one string per distinct source and folder text, so a
    // large library's items hold few pairs of strings (one per piece the reader parsed apart): a
    // pair already looked at is found again by its two addresses in a small table, and only a new
    // one is read, its top folder kept as a view (a million items: 0.5 s -> under 0.2 s). A pair
    // the table has lost is read again, which changes nothing.
    struct SeenPair {
        const QChar *source = nullptr;
        const QChar *folder = nullptr;
    };
    constexpr size_t seenSlots = 1 << 14;
    std::vector<SeenPair> seen(seenSlots);
    // The folders of each source string met so far (a few dozen are remembered), so that items of
    // sources taking turns do not put the source's text into canonical form again.
    struct SourceSlot {
        const QChar *text;
        qsizetype size;
        QSet<QStringView> *folders;
    };
    std::vector<SourceSlot> sourceSlots;
    const auto foldersOf = [&](const QString &source) {
        for (const SourceSlot &slot : sourceSlots) {
            if (slot.text == source.constData() && slot.size == source.size())
                return slot.folders;
        }
        const QString canonical = canonicalSource(source);
        QSet<QStringView> *found = canonicalNames.contains(canonical) ? &folders[canonical] : nullptr;
        if (sourceSlots.size() < 64)
            sourceSlots.push_back({source.constData(), source.size(), found});
        return found;
    };
    const QChar *lastSource = nullptr;
    qsizetype lastSourceSize = -1;
    QSet<QStringView> *lastFolders = nullptr;
    for (const Sound &sound : items) {
        if (sound.source.constData() != lastSource || sound.source.size() != lastSourceSize) {
            lastSource = sound.source.constData();
            lastSourceSize = sound.source.size();
            lastFolders = foldersOf(sound.source);
        }
        if (!lastFolders || !sound.facts.folder || sound.facts.folder->isEmpty())
            continue;
        const QChar *folder = sound.facts.folder->constData();
        const size_t slot = (std::hash<const void *>()(folder) ^ (std::hash<const void *>()(lastSource) * 31))
                            & (seenSlots - 1);
        if (seen[slot].source == lastSource && seen[slot].folder == folder)
            continue;
        seen[slot] = {lastSource, folder};
        const QStringView top = topFolder(sound.facts);
        if (!top.isEmpty())
            lastFolders->insert(top);
    }
    QList<SourceEntry> entries;
    for (const QString &source : listed) {
        entries.append(SourceEntry{source, source, std::nullopt});
        const auto found = folders.find(source);
        if (found == folders.end())
            continue;
        QList<std::pair<QList<uint>, QString>> keyed;
        for (const QStringView folder : found->second)
            keyed.append({folder.toUcs4(), folder.toString()});
        std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[key, folder] : keyed)
            entries.append(SourceEntry{source + QStringLiteral(" / ") + folder, source, folder});
    }
    return entries;
}

QHash<QString, int> totals(const QList<Sound> &items)
{
    return countTexts(items, &Sound::category);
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
