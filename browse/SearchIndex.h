#pragma once

#include "FoldedText.h"
#include "SearchTables.h"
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
//
// The whole-text scope also looks in each item's file text (SoundFilter::fileText), folded and
// signed the same way; that part is made only once a search asks for it (or when asked for up
// front), since the embedded texts can be long. The folder filter compares each item's folder,
// numbered once per distinct text.
//
// The folded names, their signatures, the groups and the folders can also come ready-made
// (SearchTables, kept in the state snapshot): the index then views them where they lie instead of
// making them, and only the groups' texts, which depend on the category search words, are made.
class SearchIndex {
public:
    SearchIndex() = default;
    // `terms` are the search words of each category, keyed by its name. With `wholeText` the
    // file texts are indexed at once.
    SearchIndex(const QList<Sound> &items, const QHash<QString, QString> &terms, bool wholeText = false);
    // The index of `items` from its tables made ahead; `tables` must have been made for these
    // items (the same count of them, and the same names, sources, categories, tags and folders).
    SearchIndex(const QList<Sound> &items, const QHash<QString, QString> &terms,
                std::shared_ptr<const SearchTables> tables);

    // Indexes the file texts, unless that is done.
    void indexWholeText();
    bool indexesWholeText() const { return m_files.starts != nullptr; }
    // Whether the names were indexed from tables made ahead rather than by this index.
    bool madeAhead() const { return m_tables != nullptr; }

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
    // The whole-text scope needs indexWholeText() first.
    QList<int> filter(const SoundFilter::Input &input, const QSet<QString> &favorites, Scratch &scratch,
                      const QList<int> *among = nullptr) const;

    // A word's folded form as the index compares it.
    static QString folded(QStringView word);
    // Whether a word is searched through its folded form (it holds no lone surrogate).
    static bool foldable(QStringView word);

    using Signature = FoldedText::Signature;

private:
    struct Group {
        QString source;
        QString category;
        QStringList tags;
        uint32_t sourceNumber = 0;
        QString folded;   // folded "source category search-words tags…"
    };
    struct Word;
    // One folded text per item, one after another, with where each starts (and one more entry
    // for the end) and each text's signature, one array a part: a word reads only the parts it
    // has bits in. (A library would need billions of characters to overflow the offsets.)
    // Made by the index (Columns, shared by the copies of the index) or viewed where tables made
    // ahead lie.
    struct Columns {
        std::vector<char16_t> units;
        std::vector<uint32_t> starts;
        std::vector<uint64_t> ascii;
        std::vector<uint64_t> others;
        std::vector<uint64_t> pairs;
        void reserve(std::size_t items, std::size_t units);
        void append(QStringView text);
        // After the last item: the end, and room for reading a little past it.
        void finish();
    };
    struct Texts {
        const char16_t *units = nullptr;
        const uint32_t *starts = nullptr;
        const uint64_t *ascii = nullptr;
        const uint64_t *others = nullptr;
        const uint64_t *pairs = nullptr;
        std::shared_ptr<const Columns> made;
        void view(std::shared_ptr<const Columns> columns);
        bool holds(int item, const Word &word) const;
    };
    void markFavorites(const QSet<QString> &favorites, Scratch &scratch) const;
    // Appends the group of items with this source, category and tags; returns its number.
    uint32_t addGroup(const QString &source, const QString &category, const QStringList &tags,
                      QHash<QString, uint32_t> &sourceNumbers);

    QList<Sound> m_items;
    QHash<QString, QString> m_terms;
    // The tables made ahead the index views, if it was made from them.
    std::shared_ptr<const SearchTables> m_tables;
    // The folded names.
    Texts m_names;
    // Each item's group, and each item's folder (below): made here or viewed in the tables.
    const uint32_t *m_group = nullptr;
    std::shared_ptr<const std::vector<uint32_t>> m_madeGroups;
    QList<Group> m_groups;
    // The distinct sources' NFC forms, which the source filter compares.
    QStringList m_canonicalSources;
    // Each item's folder as a number into the distinct folders; noFolder when unknown.
    static constexpr uint32_t noFolder = UINT32_MAX;
    const uint32_t *m_folder = nullptr;
    std::shared_ptr<const std::vector<uint32_t>> m_madeFolders;
    QStringList m_folders;
    // The folded file texts; empty until indexWholeText().
    Texts m_files;
};
