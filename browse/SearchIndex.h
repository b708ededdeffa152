#pragma once

#include "SoundFilter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// The browser's filter over one list of items, with the search texts case-folded once when the
// list is indexed, so a query costs a walk over compact memory instead of a case-insensitive
// comparison per character. Answers are exactly those of the stated rule: an item passes the
// query when its search text (SoundFilter::searchText) contains every word, as
// QString::contains(word, Qt::CaseInsensitive) says.
//
// Why folding first gives the same answer: Qt compares case-insensitively by folding each code
// point on its own (one code point to one, never to a longer text), and no folding changes a
// code point's UTF-16 length or the high surrogate of a supplementary one; so a text contains a
// word case-insensitively exactly when its folded form contains the word's folded form. A word
// holding a lone surrogate is the exception (Qt compares those units unfolded and without their
// neighbours), so such a word is searched in the plain text, as the rule states it.
//
// A word never holds white space and the search text joins its pieces with spaces, so a word
// occurs in the text exactly when it occurs in one piece. The name is the item's own; source,
// category (with its search words) and tags repeat across items, so items sharing all three
// form a group whose text is searched once per word. Each name keeps a signature: which
// letters and digits it holds, and a hash of its other units and of its neighbouring pairs, so
// most names that cannot hold a word are passed over without reading them.
class SearchIndex {
public:
    SearchIndex() = default;
    // `terms` are the search words of each category, keyed by its name.
    SearchIndex(const QList<Sound> &items, const QHash<QString, QString> &terms);

    const QList<Sound> &items() const { return m_items; }
    // Answers from now on for `equal`, a new list holding the same items (the old one can go).
    void adopt(const QList<Sound> &equal) { m_items = equal; }
    const QHash<QString, QString> &terms() const { return m_terms; }
    qsizetype size() const { return m_items.size(); }

    // What a search keeps between calls, so it allocates nothing per item: room for the kept
    // items, and the favourite marks of the favourites they were made for. Belongs to one index.
    struct Scratch {
        std::unique_ptr<int[]> kept;   // left uninitialised: only what a search writes is read
        std::size_t keptCapacity = 0;
        std::vector<uint8_t> favorite;
        QSet<QString> favoritesMarked;
        bool favoritesKnown = false;
    };

    // The positions in items() of the items the input keeps, in ascending order. With `among`
    // (ascending positions known to hold every item the input keeps), only those are looked at.
    QList<int> filter(const SoundFilter::Input &input, const QSet<QString> &favorites, Scratch &scratch,
                      const QList<int> *among = nullptr) const;

    // A word's folded form as the index compares it.
    static QString folded(QStringView word);
    // Whether a word is searched through its folded form (it holds no lone surrogate).
    static bool foldable(QStringView word);

    // Which units and neighbouring pairs a folded text holds: ASCII letters, digits and the
    // punctuation names often hold have a bit of their own, other ASCII units, other units and
    // pairs of units are hashed into bits.
    struct Signature {
        uint64_t ascii = 0;
        uint64_t others = 0;
        uint64_t pairs = 0;
        void add(QStringView folded);
    };

private:
    struct Group {
        QString source;
        QString category;
        QStringList tags;
        uint32_t sourceNumber = 0;
        QString folded;   // folded "source category search-words tags…"
    };
    struct Word;

    bool nameHolds(int item, const Word &word) const;
    void markFavorites(const QSet<QString> &favorites, Scratch &scratch) const;

    QList<Sound> m_items;
    QHash<QString, QString> m_terms;
    // Folded names one after another; where each starts, and one more entry for the end.
    // (A library would need billions of characters to overflow the 32-bit offsets.)
    std::vector<char16_t> m_names;
    std::vector<uint32_t> m_starts;
    // Each name's signature, one array a part: a word reads only the parts it has bits in.
    std::vector<uint64_t> m_ascii;
    std::vector<uint64_t> m_others;
    std::vector<uint64_t> m_pairs;
    std::vector<uint32_t> m_group;
    QList<Group> m_groups;
    // The distinct sources' NFC forms, which the source filter compares.
    QStringList m_canonicalSources;
};
