#pragma once

// The browser search against the rule as stated: a library of awkward names, tags, folders and
// texts, the plain case-insensitive search of the whole text, and the window's search typed
// letter by letter and erased under every set of filters. Shared by the search's own tests and
// the state snapshot's, which run it on a library started from the snapshot.

#include "SearchIndex.h"
#include "SoundFilter.h"
#include "SoundSearch.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <memory>
#include <vector>

// Pieces of names, tags and queries with the foldings that trip searches up: the Kelvin sign,
// sharp s, long s, dotted I, final sigma, Deseret (outside the BMP), title-case digraphs, a
// ligature, decomposed accents, lone surrogates, and Chinese.
inline const QStringList namePieces{
    "\u212Aelvin", "Stra\u00DFe", "STRASSE", "\u017Fpring", "\u0130stanbul", "istanbul", "\u03A3\u039F\u03A6\u0399\u0391",
    "\u03C3\u03BF\u03C6\u03AF\u03B1\u03C2", QString::fromUtf8("\xF0\x90\x90\x80" "deseret"),
    QString::fromUtf8("\xF0\x90\x90\xA8"), "脚步", "Foley", "\u00C5NGSTR\u00D6M", "A\u030Angstrom", "rain", "Rain",
    "RAIN", "door", "Door", "雨声", "雨", "声", "whoosh", "WHOOSH", "impact", "门铃", "\u01C5", "\u01C6", "\u01C4",
    "\uFB01le", "file", "K", "k", "0", "1", "07", "Studio B", QString(QChar(0xDC00)) + "x", "y" + QString(QChar(0xD801))};
inline const QStringList tagPieces{"短促", "Field", "FIELD", "常用转场", "Kelvin", "\u00DF", "ss", "rainy"};
inline const QStringList sourcePieces{"Dunmere", "下载", "Caf\u00E9", "Cafe\u0301", "Foley Lab", "音效库", "\u03A3\u039F\u03A6\u0399\u0391"};
inline const QStringList categoryPieces{"转场与掠过", "自然与环境", "拟音与动作", "Unknown", "界面"};

// What scans learn of files: folders below the scan folder, alternates' paths and embedded text,
// with the same awkward foldings. An alternate's folders are never searched, only its file name.
inline const QStringList folderPieces{"雨声", "雨声/近景", "雨声近景", "Footsteps/Wood", "FOOTSTEPS", "\u212Aelvin/Deep", "UI", "",
                               "Stra\u00DFe/07", "Field Rec/Take 1"};
inline const QStringList alternatePieces{"/备份/Door_Slam_03.wav", "/mnt/Rain Take/STRASSE take 2.flac", "/x/雨声.ogg",
                                  "/备份/\uFB01le.wav"};
inline const QStringList embeddedPieces{"Recorded with MKH 416 at Stra\u00DFe", "KEYWORDS: rain, 雨, window", "描述：木门关上",
                                 "DESCRIPTION: \u03A3\u039F\u03A6\u0399\u0391 whoosh\nNOTE: take 2", ""};

inline QHash<QString, QString> oracleTerms()
{
    return {{"转场与掠过", "whoosh transition pass-by"},
            {"自然与环境", "自然 雨声 rain weather \u212A"},
            {"拟音与动作", "拟音 脚步 foley STRASSE"}};
}

inline QList<Sound> oracleLibrary(int count, quint32 seed)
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
inline QString wholeText(const Sound &sound, const QHash<QString, QString> &terms)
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
inline QStringList typedPrefixes(const QString &query)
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

inline constexpr auto wholeScope = SoundFilter::SearchScope::allText;
inline const QList<Filters> filterSets{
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
    // Tables made ahead for the items (a start from the state snapshot), and whether the
    // search's index came from them.
    void offerTables(std::shared_ptr<const SearchTables> tables) { m_search.offerTables(m_items, std::move(tables)); }
    bool indexMadeAhead() const { return m_search.indexMadeAhead(); }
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
