#include "SearchIndex.h"
#include "SoundFilter.h"
#include "SoundSearch.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <memory>
#include <vector>

namespace {

// The index folds texts before searching them. That gives Qt's case-insensitive answer only
// while folding maps each code point to one of the same UTF-16 length, keeps a supplementary
// code point's high surrogate (Qt compares that unit unfolded), leaves surrogate units alone and
// never turns a character into white space (a hit could then span two fields). Every code point
// is checked, so a new Unicode table in Qt that broke this would be caught here.
TEST(SearchIndex, FoldingKeepsLengthsSurrogatesAndWhiteSpace)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const char32_t folded = QChar::toCaseFolded(c);
        ASSERT_EQ(QChar::requiresSurrogates(c), QChar::requiresSurrogates(folded)) << std::hex << uint(c);
        if (QChar::requiresSurrogates(c)) {
            ASSERT_EQ(QChar::highSurrogate(c), QChar::highSurrogate(folded)) << std::hex << uint(c);
        }
        if (QChar::isSurrogate(c)) {
            ASSERT_EQ(folded, c) << std::hex << uint(c);
        }
        if (!QChar::isSpace(c)) {
            ASSERT_FALSE(QChar::isSpace(folded)) << std::hex << uint(c);
        }
        // The index takes these blocks as caseless without asking, and U+3000 as their only space.
        if (c >= 0x3000 && c <= 0x9FFF) {
            ASSERT_EQ(folded, c) << std::hex << uint(c);
            ASSERT_EQ(QChar::isSpace(c), c == 0x3000) << std::hex << uint(c);
        }
    }
}

// Pieces of names, tags and queries with the foldings that trip searches up: the Kelvin sign,
// sharp s, long s, dotted I, final sigma, Deseret (outside the BMP), title-case digraphs, a
// ligature, decomposed accents, lone surrogates, and Chinese.
const QStringList namePieces{
    "\u212Aelvin", "Stra\u00DFe", "STRASSE", "\u017Fpring", "\u0130stanbul", "istanbul", "\u03A3\u039F\u03A6\u0399\u0391",
    "\u03C3\u03BF\u03C6\u03AF\u03B1\u03C2", QString::fromUtf8("\xF0\x90\x90\x80" "deseret"),
    QString::fromUtf8("\xF0\x90\x90\xA8"), "脚步", "Foley", "\u00C5NGSTR\u00D6M", "A\u030Angstrom", "rain", "Rain",
    "RAIN", "door", "Door", "雨声", "雨", "声", "whoosh", "WHOOSH", "impact", "门铃", "\u01C5", "\u01C6", "\u01C4",
    "\uFB01le", "file", "K", "k", "0", "1", "07", "Studio B", QString(QChar(0xDC00)) + "x", "y" + QString(QChar(0xD801))};
const QStringList tagPieces{"短促", "Field", "FIELD", "常用转场", "Kelvin", "\u00DF", "ss", "rainy"};
const QStringList sourcePieces{"Dunmere", "下载", "Caf\u00E9", "Cafe\u0301", "Foley Lab", "音效库", "\u03A3\u039F\u03A6\u0399\u0391"};
const QStringList categoryPieces{"转场与掠过", "自然与环境", "拟音与动作", "Unknown", "界面"};

// What scans learn of files: folders below the scan folder, alternates' paths and embedded text,
// with the same awkward foldings. An alternate's folders are never searched, only its file name.
const QStringList folderPieces{"雨声", "雨声/近景", "雨声近景", "Footsteps/Wood", "FOOTSTEPS", "\u212Aelvin/Deep", "UI", "",
                               "Stra\u00DFe/07", "Field Rec/Take 1"};
const QStringList alternatePieces{"/备份/Door_Slam_03.wav", "/mnt/Rain Take/STRASSE take 2.flac", "/x/雨声.ogg",
                                  "/备份/\uFB01le.wav"};
const QStringList embeddedPieces{"Recorded with MKH 416 at Stra\u00DFe", "KEYWORDS: rain, 雨, window", "描述：木门关上",
                                 "DESCRIPTION: \u03A3\u039F\u03A6\u0399\u0391 whoosh\nNOTE: take 2", ""};

QHash<QString, QString> oracleTerms()
{
    return {{"转场与掠过", "whoosh transition pass-by"},
            {"自然与环境", "自然 雨声 rain weather \u212A"},
            {"拟音与动作", "拟音 脚步 foley STRASSE"}};
}

QList<Sound> oracleLibrary(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    // Facts come from a generator of their own, so the names and tags stay those of the seed.
    QRandomGenerator facts(seed + 1000);
    const QStringList joints{" ", "_", "", "-"};
    QList<Sound> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        const int pieces = 1 + int(random.bounded(4));
        for (int p = 0; p < pieces; ++p) {
            if (p > 0)
                name += joints.at(random.bounded(joints.size()));
            name += namePieces.at(random.bounded(namePieces.size()));
        }
        name += QString::number(i);
        QStringList tags;
        for (int t = int(random.bounded(3)); t > 0; --t)
            tags.append(tagPieces.at(random.bounded(tagPieces.size())));
        Sound sound{QStringLiteral("id-%1").arg(i), name, QStringLiteral("/lib/%1.wav").arg(i),
                    sourcePieces.at(random.bounded(sourcePieces.size())),
                    categoryPieces.at(random.bounded(categoryPieces.size())), tags, {}};
        if (facts.bounded(5) > 0)
            sound.facts.folder = folderPieces.at(facts.bounded(folderPieces.size()));
        if (facts.bounded(4) == 0)
            sound.alternates.append(alternatePieces.at(facts.bounded(alternatePieces.size())));
        sound.facts.text = embeddedPieces.at(facts.bounded(embeddedPieces.size()));
        items.append(sound);
    }
    return items;
}

// The whole text of the whole-text scope, written out plainly: the names-and-tags text, the
// folder, each alternate's file name and the embedded text.
QString wholeText(const Sound &sound, const QHash<QString, QString> &terms)
{
    QStringList pieces{SoundFilter::searchText(sound, terms), sound.facts.folder.value_or(QString())};
    for (const QString &alternate : sound.alternates)
        pieces.append(alternate.split('/').constLast());
    pieces.append(sound.facts.text);
    return pieces.join(' ');
}

// The rule as stated: section, source (canonically equivalent), folder, favourites, and every
// query word found case-insensitively in the whole text of the scope.
class Oracle {
public:
    Oracle(const QList<Sound> &items, const QHash<QString, QString> &terms) : m_items(items)
    {
        for (const Sound &sound : items) {
            m_texts.append(SoundFilter::searchText(sound, terms));
            m_wholeTexts.append(wholeText(sound, terms));
            m_sources.append(SoundFilter::canonicalSource(sound.source));
        }
    }

    QList<int> rows(const SoundFilter::Input &input, const QSet<QString> &favorites)
    {
        const QStringList words = SoundFilter::queryWords(input.query);
        const bool whole = input.scope == SoundFilter::SearchScope::allText;
        QList<const std::vector<bool> *> found;
        for (const QString &word : words)
            found.append(&matches(word, whole));
        const std::optional<QString> source =
            input.source ? std::optional<QString>(SoundFilter::canonicalSource(*input.source)) : std::nullopt;
        QList<int> rows;
        for (int i = 0; i < int(m_items.size()); ++i) {
            const Sound &sound = m_items.at(i);
            if (input.section == SoundFilter::favoritesSection) {
                if (!favorites.contains(sound.id))
                    continue;
            } else if (input.section != SoundFilter::allSection && sound.category != input.section) {
                continue;
            }
            if (source && m_sources.at(i) != *source)
                continue;
            if (input.folder) {
                const std::optional<QString> &folder = sound.facts.folder;
                if (!folder || !(input.folder->isEmpty() || *folder == *input.folder || folder->startsWith(*input.folder + '/')))
                    continue;
            }
            if (std::all_of(found.cbegin(), found.cend(), [&](const std::vector<bool> *hits) { return hits->at(i); }))
                rows.append(i);
        }
        return rows;
    }

private:
    const std::vector<bool> &matches(const QString &word, bool whole)
    {
        QHash<QString, std::vector<bool>> &known = whole ? m_wholeMatches : m_matches;
        auto found = known.find(word);
        if (found == known.end()) {
            std::vector<bool> hits;
            hits.reserve(std::size_t(m_texts.size()));
            for (const QString &text : std::as_const(whole ? m_wholeTexts : m_texts))
                hits.push_back(text.contains(word, Qt::CaseInsensitive));
            found = known.insert(word, std::move(hits));
        }
        return *found;
    }

    QList<Sound> m_items;
    QStringList m_texts;
    QStringList m_wholeTexts;
    QHash<QString, std::vector<bool>> m_wholeMatches;
    QStringList m_sources;
    QHash<QString, std::vector<bool>> m_matches;
};

// Each prefix of a query by whole code points, as it grows while typed.
QStringList typedPrefixes(const QString &query)
{
    QStringList prefixes;
    for (qsizetype end = 1; end <= query.size(); ++end) {
        if (end < query.size() && query.at(end - 1).isHighSurrogate() && query.at(end).isLowSurrogate())
            ++end;
        prefixes.append(query.left(end));
    }
    return prefixes;
}

struct Filters {
    const char *name;
    QString section;
    std::optional<QString> source;
    SoundFilter::SearchScope scope = SoundFilter::SearchScope::namesAndTags;
    std::optional<QString> folder = std::nullopt;
};

constexpr auto wholeScope = SoundFilter::SearchScope::allText;
const QList<Filters> filterSets{
    {"all", SoundFilter::allSection, std::nullopt},
    {"favourites", SoundFilter::favoritesSection, std::nullopt},
    {"category and composed source", "自然与环境", QString("Caf\u00E9")},
    {"decomposed source", SoundFilter::allSection, QString("Cafe\u0301")},
    {"whole text", SoundFilter::allSection, std::nullopt, wholeScope},
    {"whole text, favourites", SoundFilter::favoritesSection, std::nullopt, wholeScope},
    {"whole text, source and folder", SoundFilter::allSection, QString("音效库"), wholeScope, QString("雨声")},
    {"folder", "自然与环境", QString("Cafe\u0301"), SoundFilter::SearchScope::namesAndTags, QString("Footsteps")}};

// The search the window runs against the plain rule, for a library and its favourites.
class SearchAgainstOracle {
public:
    SearchAgainstOracle(const QList<Sound> &items, const QHash<QString, QString> &terms)
        : m_items(items), m_terms(terms), m_oracle(std::make_unique<Oracle>(items, terms))
    {
        for (int i = 0; i < items.size(); i += 7)
            m_favorites.insert(items.at(i).id);
    }

    void check(const SoundFilter::Input &input, const char *filters)
    {
        const QList<int> rows = m_search.rows(m_items, m_terms, input, m_favorites);
        ASSERT_EQ(rows, m_oracle->rows(input, m_favorites)) << filters << " / \"" << input.query.toStdString() << "\"";
    }

    // Each query typed letter by letter (whole code points), then erased to nothing, under each
    // set of filters: a grown query narrows the one before it, an erased one was answered a
    // moment ago.
    void type(const QStringList &queries)
    {
        for (const Filters &filters : filterSets) {
            for (const QString &query : queries) {
                SoundFilter::Input input{filters.section, filters.source, {}, filters.scope, filters.folder};
                QStringList prefixes = typedPrefixes(query);
                for (const QString &typed : std::as_const(prefixes)) {
                    input.query = typed;
                    check(input, filters.name);
                }
                prefixes.removeLast();
                prefixes.prepend(QString());
                for (auto typed = prefixes.crbegin(); typed != prefixes.crend(); ++typed) {
                    input.query = *typed;
                    check(input, filters.name);
                }
            }
        }
    }

    QSet<QString> &favorites() { return m_favorites; }
    const QList<Sound> &items() const { return m_items; }
    void replaceItems(const QList<Sound> &items)
    {
        m_items = items;
        m_oracle = std::make_unique<Oracle>(items, m_terms);
    }

private:
    QList<Sound> m_items;
    QHash<QString, QString> m_terms;
    QSet<QString> m_favorites;
    std::unique_ptr<Oracle> m_oracle;
    SoundSearch m_search;
};

// At the size of a large library: the walk over all texts, the look into each candidate, and
// answers that follow a change of the favourites or of the library between two keystrokes.
TEST(SoundSearch, AgreesWithCaseInsensitiveSearchOfTheWholeTextAt100000Sounds)
{
    SearchAgainstOracle search(oracleLibrary(100000, 15), oracleTerms());
    // Listing everything first, as the window starts: the index is then made on a worker.
    search.check({SoundFilter::allSection, std::nullopt, {}, {}, {}}, "start");
    search.type({"rain do", "雨声", "\u212Ael", "\u00DF", "spr", "cafe\u0301", "  dio   b  ", "foot/w", "备份",
                 "take 2", "雨声/近", "slam_0"});

    // A favourite added and one removed between two keystrokes in the favourites section.
    SoundFilter::Input input{SoundFilter::favoritesSection, std::nullopt, "ra", {}, {}};
    search.check(input, "favourites before");
    search.favorites().insert(search.items().at(1).id);
    search.favorites().remove(search.items().at(0).id);
    input.query = "rai";
    search.check(input, "favourites changed");

    // The library changes between two keystrokes: names renamed, sounds dropped and added.
    input = {SoundFilter::allSection, std::nullopt, "rai", {}, {}};
    search.check(input, "library before");
    QList<Sound> next = search.items().mid(0, 60000);
    for (qsizetype i = 0; i < next.size(); i += 3)
        next[i].name = next.at(i).name.toUpper() + "_RAIN";
    next.append(oracleLibrary(5000, 16));
    search.replaceItems(next);
    input.query = "";
    search.check(input, "library changed, everything");
    input.query = "rain";
    search.check(input, "library changed");
    input.query = "ra";
    search.check(input, "library changed, erased");
}

// An index still being made for the list before a change is never used for the new list.
TEST(SoundSearch, AnswersForTheListItIsGiven)
{
    const QHash<QString, QString> terms = oracleTerms();
    const QList<Sound> before = oracleLibrary(20000, 19);
    const QList<Sound> after = oracleLibrary(3000, 20);
    SoundSearch search;
    const SoundFilter::Input everything{SoundFilter::allSection, std::nullopt, {}, {}, {}};
    ASSERT_EQ(search.rows(before, terms, everything, {}).size(), before.size());
    const SoundFilter::Input rain{SoundFilter::allSection, std::nullopt, "rain", {}, {}};
    EXPECT_EQ(search.rows(after, terms, rain, {}), Oracle(after, terms).rows(rain, {}));
    EXPECT_EQ(search.rows(after, terms, everything, {}).size(), after.size());
}

// Choosing the whole text with nothing typed adds the file texts to the index on a worker; the
// first word then searches them, and a change of the list before that is not mixed up with it.
TEST(SoundSearch, WholeTextIndexedAheadAnswersAsTheRule)
{
    const QHash<QString, QString> terms = oracleTerms();
    const QList<Sound> items = oracleLibrary(20000, 21);
    Oracle oracle(items, terms);
    SoundSearch search;
    SoundFilter::Input input{SoundFilter::allSection, std::nullopt, {}, SoundFilter::SearchScope::namesAndTags, {}};
    ASSERT_EQ(search.rows(items, terms, input, {}).size(), items.size());
    input.query = "ra";
    ASSERT_EQ(search.rows(items, terms, input, {}), oracle.rows(input, {}));
    input.query = "";
    input.scope = SoundFilter::SearchScope::allText;
    input.folder = "";
    input.source = "音效库";
    EXPECT_EQ(search.rows(items, terms, input, {}), oracle.rows(input, {}));
    for (const char *word : {"t", "ta", "take", "雨声/"}) {
        const QString typed = QString::fromUtf8(word);
        input.query = typed;
        EXPECT_EQ(search.rows(items, terms, input, {}), oracle.rows(input, {})) << typed.toStdString();
    }

    const QList<Sound> others = oracleLibrary(3000, 22);
    input.query = "";
    search.rows(items, terms, input, {});
    input.query = "door";
    EXPECT_EQ(search.rows(others, terms, input, {}), Oracle(others, terms).rows(input, {}));
}

// Every awkward folding typed and erased, on a smaller library of the same pieces.
TEST(SoundSearch, AgreesWithCaseInsensitiveSearchOfTheWholeTextForEveryFolding)
{
    SearchAgainstOracle search(oracleLibrary(5000, 18), oracleTerms());
    search.type({"kEl", "\u212A", "spr", "\u03AF\u03B1\u03C3", "\u0130s", "a\u00DFe", "\u03B1\u03C2", "\u03A3", QString::fromUtf8("\xF0\x90\x90\xA8" "D"),
                 "\u01C6", "\uFB01", "fi \u00DF", "caf\u00E9", "a\u030A", "i\u0307s", "07", QString(QChar(0xDC00)),
                 QString(QChar(0xD801)) + "x"});
}

} // namespace
