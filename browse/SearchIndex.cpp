#include "SearchIndex.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Whether the folded word occurs in [begin, end).
bool occursIn(const char16_t *begin, const char16_t *end, QStringView word)
{
    const qsizetype length = word.size();
    if (end - begin < length)
        return false;
    const char16_t *needle = word.utf16();
    const char16_t first = needle[0];
    for (const char16_t *at = begin, *last = end - length; at <= last; ++at) {
        if (*at == first && std::equal(needle + 1, needle + length, at + 1))
            return true;
    }
    return false;
}

// The same for a name in the index's array, which may be read up to `namePadding` units past
// its end: eight starts at a time, where both the word's first and last unit stand.
constexpr qsizetype namePadding = qsizetype(FoldedText::padding);

bool nameOccurs(const char16_t *begin, const char16_t *end, QStringView word)
{
#ifdef __SSE2__
    const qsizetype length = word.size();
    const qsizetype starts = (end - begin) - length + 1;
    if (starts <= 0)
        return false;
    const char16_t *needle = word.utf16();
    const __m128i firsts = _mm_set1_epi16(short(needle[0]));
    const __m128i lasts = _mm_set1_epi16(short(needle[length - 1]));
    for (qsizetype at = 0; at < starts; at += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + at + length - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(heads, firsts), _mm_cmpeq_epi16(tails, lasts))));
        if (starts - at < 8)
            mask &= (1u << (2 * (starts - at))) - 1;   // two bits a unit
        while (mask) {
            const qsizetype start = at + __builtin_ctz(mask) / 2;
            // The first and the last unit matched; what lies between is compared here.
            if (length <= 2 || std::equal(needle + 1, needle + length - 1, begin + start + 1))
                return true;
            mask &= mask - 1;
            mask &= mask - 1;
        }
    }
    return false;
#else
    return occursIn(begin, end, word);
#endif
}

bool occursIn(QStringView text, QStringView word)
{
    return occursIn(text.utf16(), text.utf16() + text.size(), word);
}

// The key of a group: items with equal source, category and tags share one.
struct GroupKey {
    QString source;
    QString category;
    QStringList tags;
    bool operator==(const GroupKey &) const = default;
};

size_t qHash(const GroupKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.source, key.category, key.tags);
}

// Where an item's source, category and tags lie in memory: equal places hold equal texts.
struct PlaceKey {
    const void *source;
    const void *category;
    const void *tags;
    qsizetype sourceSize;
    qsizetype categorySize;
    qsizetype tagCount;
    bool operator==(const PlaceKey &) const = default;
    struct Hash {
        std::size_t operator()(const PlaceKey &key) const
        {
            return qHashMulti(0, key.source, key.category, key.tags, key.sourceSize, key.categorySize, key.tagCount);
        }
    };
};
constexpr std::size_t maximumPlaces = 1 << 16;

} // namespace

QString SearchIndex::folded(QStringView word)
{
    std::vector<char16_t> units;
    units.reserve(std::size_t(word.size()));
    FoldedText::append(units, word);
    return QString(reinterpret_cast<const QChar *>(units.data()), qsizetype(units.size()));
}

bool SearchIndex::foldable(QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar unit = word.at(i);
        if (!unit.isSurrogate())
            continue;
        if (unit.isHighSurrogate() && i + 1 < word.size() && word.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

void SearchIndex::Columns::reserve(std::size_t items, std::size_t total)
{
    units.reserve(total + namePadding);
    starts.reserve(items + 1);
    ascii.reserve(items);
    others.reserve(items);
    pairs.reserve(items);
}

void SearchIndex::Columns::append(QStringView text)
{
    const std::size_t start = units.size();
    starts.push_back(uint32_t(start));
    FoldedText::append(units, text);
    Signature signature;
    signature.add(QStringView(units.data() + start, qsizetype(units.size() - start)));
    ascii.push_back(signature.ascii);
    others.push_back(signature.others);
    pairs.push_back(signature.pairs);
}

void SearchIndex::Columns::finish()
{
    starts.push_back(uint32_t(units.size()));
    units.resize(units.size() + FoldedText::padding, FoldedText::paddingUnit);
}

void SearchIndex::Texts::view(std::shared_ptr<const Columns> columns)
{
    units = columns->units.data();
    starts = columns->starts.data();
    ascii = columns->ascii.data();
    others = columns->others.data();
    pairs = columns->pairs.data();
    made = std::move(columns);
}

uint32_t SearchIndex::addGroup(const QString &source, const QString &category, const QStringList &tags,
                               QHash<QString, uint32_t> &sourceNumbers)
{
    auto number = sourceNumbers.constFind(source);
    if (number == sourceNumbers.constEnd()) {
        number = sourceNumbers.insert(source, uint32_t(m_canonicalSources.size()));
        m_canonicalSources.append(SoundFilter::canonicalSource(source));
    }
    QString text = source + QLatin1Char(' ') + category + QLatin1Char(' ') + m_terms.value(category);
    for (const QString &tag : tags)
        text += QLatin1Char(' ') + tag;
    m_groups.append(Group{source, category, tags, *number, folded(text)});
    return uint32_t(m_groups.size() - 1);
}

SearchIndex::SearchIndex(const QList<Sound> &items, const QHash<QString, QString> &terms, bool wholeText)
    : m_items(items), m_terms(terms)
{
    const std::size_t count = std::size_t(items.size());
    // Folding keeps every text's length, so the array's size is known before it is filled.
    std::size_t total = 0;
    for (const Sound &sound : items)
        total += std::size_t(sound.name.size());
    auto names = std::make_shared<Columns>();
    names->reserve(count, total);
    auto groups = std::make_shared<std::vector<uint32_t>>();
    groups->reserve(count);
    auto folders = std::make_shared<std::vector<uint32_t>>();
    folders->reserve(count);

    // The store shares one text among equal sources, categories and tag lists, so most items
    // find their group by where their texts lie, without reading them; the rest by the texts.
    std::unordered_map<PlaceKey, uint32_t, PlaceKey::Hash> groupsByPlace;
    QHash<GroupKey, uint32_t> groupsByText;
    QHash<QString, uint32_t> sourceNumbers;
    auto groupOf = [&](const Sound &sound) {
        const PlaceKey place{sound.source.constData(), sound.category.constData(), sound.tags.constData(),
                             sound.source.size(), sound.category.size(), sound.tags.size()};
        const auto placed = groupsByPlace.find(place);
        if (placed != groupsByPlace.end())
            return placed->second;
        GroupKey key{sound.source, sound.category, sound.tags};
        auto group = groupsByText.constFind(key);
        if (group == groupsByText.constEnd())
            group = groupsByText.insert(std::move(key), addGroup(sound.source, sound.category, sound.tags, sourceNumbers));
        // Texts that are not shared would fill the map with one place per item.
        if (groupsByPlace.size() < maximumPlaces)
            groupsByPlace.emplace(place, *group);
        return *group;
    };
    // Neighbours mostly lie in one folder: the last folder's number is kept by where its text lies.
    QHash<QString, uint32_t> folderNumbers;
    const QChar *lastFolder = nullptr;
    qsizetype lastFolderSize = -1;
    uint32_t lastFolderNumber = noFolder;
    auto folderOf = [&](const Sound &sound) {
        if (!sound.facts.folder)
            return noFolder;
        const QString &folder = *sound.facts.folder;
        if (folder.constData() == lastFolder && folder.size() == lastFolderSize)
            return lastFolderNumber;
        auto number = folderNumbers.constFind(folder);
        if (number == folderNumbers.constEnd()) {
            number = folderNumbers.insert(folder, uint32_t(m_folders.size()));
            m_folders.append(folder);
        }
        lastFolder = folder.constData();
        lastFolderSize = folder.size();
        lastFolderNumber = *number;
        return lastFolderNumber;
    };
    for (const Sound &sound : items) {
        names->append(sound.name);
        groups->push_back(groupOf(sound));
        folders->push_back(folderOf(sound));
    }
    names->finish();
    m_names.view(std::move(names));
    m_group = groups->data();
    m_madeGroups = std::move(groups);
    m_folder = folders->data();
    m_madeFolders = std::move(folders);
    if (wholeText)
        indexWholeText();
}

SearchIndex::SearchIndex(const QList<Sound> &items, const QHash<QString, QString> &terms,
                         std::shared_ptr<const SearchTables> tables)
    : m_items(items), m_terms(terms), m_tables(std::move(tables))
{
    static_assert(noFolder == SearchTables::noFolder);
    Q_ASSERT(m_tables->count == items.size());
    m_names.units = m_tables->units;
    m_names.starts = m_tables->starts;
    m_names.ascii = m_tables->ascii;
    m_names.others = m_tables->others;
    m_names.pairs = m_tables->pairs;
    // Only the groups' texts are made here: they hold the category search words, which are the
    // catalog's, not the library's.
    QHash<QString, uint32_t> sourceNumbers;
    for (const SearchTables::Group &group : m_tables->groups)
        addGroup(group.source, group.category, group.tags, sourceNumbers);
    m_group = m_tables->group;
    m_folder = m_tables->folder;
    m_folders = m_tables->folders;
}

void SearchIndex::indexWholeText()
{
    if (indexesWholeText())
        return;
    std::vector<QString> texts;
    texts.reserve(std::size_t(m_items.size()));
    std::size_t total = 0;
    for (const Sound &sound : std::as_const(m_items)) {
        texts.push_back(SoundFilter::fileText(sound));
        total += std::size_t(texts.back().size());
    }
    auto files = std::make_shared<Columns>();
    files->reserve(texts.size(), total);
    for (const QString &text : texts)
        files->append(text);
    files->finish();
    m_files.view(std::move(files));
}

struct SearchIndex::Word {
    QString text;                    // folded, or as typed when it cannot be folded
    bool folded = true;
    Signature signature;
    bool exact = false;              // the signature alone answers (one ASCII letter or digit)
    std::vector<uint8_t> inGroup;    // the word occurs in this group's source, category or tags
};

bool SearchIndex::Texts::holds(int item, const Word &word) const
{
    const std::size_t at = std::size_t(item);
    if (word.signature.ascii && (ascii[at] & word.signature.ascii) != word.signature.ascii)
        return false;
    if (word.signature.others && (others[at] & word.signature.others) != word.signature.others)
        return false;
    if (word.signature.pairs && (pairs[at] & word.signature.pairs) != word.signature.pairs)
        return false;
    if (word.exact)
        return true;
    return nameOccurs(units + starts[at], units + starts[at + 1], word.text);
}

void SearchIndex::markFavorites(const QSet<QString> &favorites, Scratch &scratch) const
{
    // Comparing with the set marked last costs nothing while it is the same shared set.
    if (scratch.favoritesKnown && scratch.favoritesMarked == favorites
        && scratch.favorite.size() == std::size_t(size()))
        return;
    scratch.favorite.assign(std::size_t(size()), 0);
    if (!favorites.isEmpty()) {
        for (qsizetype i = 0; i < size(); ++i)
            scratch.favorite[std::size_t(i)] = favorites.contains(m_items.at(i).id);
    }
    scratch.favoritesMarked = favorites;
    scratch.favoritesKnown = true;
}

QList<int> SearchIndex::filter(const SoundFilter::Input &input, const QSet<QString> &favorites, Scratch &scratch,
                               const QList<int> *among) const
{
    // The section and the source decide per group.
    const bool favoritesOnly = input.section == SoundFilter::favoritesSection;
    const bool anyCategory = input.section == SoundFilter::allSection || favoritesOnly;
    const std::optional<QString> chosenSource =
        input.source ? std::optional<QString>(SoundFilter::canonicalSource(*input.source)) : std::nullopt;
    std::vector<uint8_t> groupPasses;
    groupPasses.reserve(std::size_t(m_groups.size()));
    for (const Group &group : m_groups) {
        groupPasses.push_back((anyCategory || group.category == input.section)
                              && (!chosenSource || m_canonicalSources.at(group.sourceNumber) == *chosenSource));
    }
    if (favoritesOnly)
        markFavorites(favorites, scratch);
    // The folder filter decides per distinct folder; a sound of unknown folder is in none.
    const bool folderOnly = input.folder.has_value();
    std::vector<uint8_t> folderPasses;
    if (folderOnly) {
        folderPasses.reserve(std::size_t(m_folders.size()));
        for (const QString &folder : m_folders)
            folderPasses.push_back(SoundFilter::inFolder(folder, *input.folder));
    }
    auto inFolder = [&](int item) {
        const uint32_t folder = m_folder[std::size_t(item)];
        return folder != noFolder && folderPasses[folder];
    };
    const bool wholeText = input.scope == SoundFilter::SearchScope::allText;

    std::vector<Word> words;
    for (const QString &typed : SoundFilter::queryWords(input.query)) {
        Word word;
        word.folded = foldable(typed);
        word.text = word.folded ? folded(typed) : typed;
        if (std::any_of(words.cbegin(), words.cend(), [&](const Word &w) { return w.text == word.text; }))
            continue;
        if (word.folded) {
            word.signature.add(word.text);
            const char16_t unit = word.text.at(0).unicode();
            word.exact = word.text.size() == 1 && FoldedText::hasOwnBit(unit);
            word.inGroup.reserve(std::size_t(m_groups.size()));
            for (const Group &group : m_groups)
                word.inGroup.push_back(occursIn(group.folded, word.text));
        }
        words.push_back(std::move(word));
    }
    Q_ASSERT(!wholeText || words.empty() || indexesWholeText());
    // The longest word first: it usually keeps the fewest items for the others to look at.
    std::stable_sort(words.begin(), words.end(),
                     [](const Word &a, const Word &b) { return a.text.size() > b.text.size(); });

    // A foldable word is looked for in the item's own texts (its name, and in the whole-text
    // scope its file text) once its group has not answered.
    auto ownTextsHold = [&](int item, const Word &word) {
        return m_names.holds(item, word) || (wholeText && m_files.holds(item, word));
    };
    auto holds = [&](int item, const Word &word) {
        if (!word.folded)
            return SoundFilter::scopeText(m_items.at(item), m_terms, input.scope).contains(word.text, Qt::CaseInsensitive);
        return word.inGroup[m_group[std::size_t(item)]] || ownTextsHold(item, word);
    };
    // What the group alone says of an item for the filters and the first word: it fails, it
    // passes, or its name decides.
    enum : uint8_t { fails, passes, byName };
    std::vector<uint8_t> verdict(groupPasses.size());
    for (std::size_t g = 0; g < verdict.size(); ++g) {
        if (!groupPasses[g])
            verdict[g] = fails;
        else if (words.empty() || (words.front().folded && words.front().inGroup[g]))
            verdict[g] = passes;
        else
            verdict[g] = byName;
    }
    // Kept items are written into the scratch array, sized for every candidate, and copied
    // once into the answer.
    const std::size_t candidates = among ? std::size_t(among->size()) : std::size_t(size());
    if (scratch.keptCapacity < candidates) {
        scratch.kept.reset(new int[candidates]);
        scratch.keptCapacity = candidates;
    }
    int *kept = scratch.kept.get();
    std::size_t keptCount = 0;
    auto keep = [&](int item) {
        const uint8_t said = verdict[m_group[std::size_t(item)]];
        if (said == fails || (favoritesOnly && !scratch.favorite[std::size_t(item)]) || (folderOnly && !inFolder(item)))
            return;
        if (said == passes || holds(item, words.front()))
            kept[keptCount++] = item;
    };
    if (among) {
        for (int item : *among)
            keep(item);
    } else if (!favoritesOnly && !folderOnly) {
        // Every item, most decided by their group: the kept position is written whatever the
        // verdict and counted only when it holds, so no branch waits on the group.
        // An item left to its own texts holds a foldable word only there.
        const uint32_t *groups = m_group;
        const uint8_t *verdicts = verdict.data();
        const bool byNameOnly = !words.empty() && words.front().folded;
        for (int item = 0; item < int(size()); ++item) {
            const uint8_t said = verdicts[groups[item]];
            kept[keptCount] = item;
            keptCount += said == passes
                         || (said == byName
                             && (byNameOnly ? ownTextsHold(item, words.front()) : holds(item, words.front())));
        }
    } else {
        for (int item = 0; item < int(size()); ++item)
            keep(item);
    }
    // Each further word looks only at what the ones before kept.
    for (std::size_t w = 1; w < words.size() && keptCount > 0; ++w) {
        std::size_t still = 0;
        for (std::size_t i = 0; i < keptCount; ++i) {
            if (holds(kept[i], words[w]))
                kept[still++] = kept[i];
        }
        keptCount = still;
    }
    const QList<int> rows(kept, kept + keptCount);
    return rows;
}
