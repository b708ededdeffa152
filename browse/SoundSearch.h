#pragma once

#include "JobPool.h"
#include "SearchIndex.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

// The browser's search while the user types: the index of the library's list, made again only
// when that list or the category search words change, and the last few answers.
//
// A query can only keep fewer items than an earlier one with the same section, source (and,
// in the favourites section, the same favourites) when each earlier word, folded, lies inside
// one of its own folded words: an item's folded text holding the longer word holds the shorter
// one. Such a query looks only at the earlier answer's items ("rai" after "ra"). A query asked
// a moment ago (a letter typed, then erased) is answered from memory. Either way the answer
// is exactly the index's, which is exactly the rule's. Answers are compared only within one
// scope and one folder filter.
//
// Listing everything needs no index: that answer comes at once, and the index of that list is
// then made on this search's own worker thread from a shared copy of it, so a start with a large library is not
// held up; the first query that needs the index takes it from there (waiting for it if it is
// not done). Once the whole-text scope is asked for, indexes are made with the file texts, and
// an index made without them gets them on the worker while nothing is typed. Tables made ahead
// for a list (the state snapshot's) make its index without folding a name. Used from one thread.
class SoundSearch {
public:
    SoundSearch() = default;
    SoundSearch(const SoundSearch &) = delete;
    SoundSearch &operator=(const SoundSearch &) = delete;
    // Waits for an index being made (the worker is joined).
    ~SoundSearch() = default;

    // The positions in `items` of the items the input keeps, ascending.
    QList<int> rows(const QList<Sound> &items, const QHash<QString, QString> &terms, const SoundFilter::Input &input,
                    const QSet<QString> &favorites);
    // `equal` is a new list holding the same items as the one searched so far: the index and
    // the answers carry over to it, and the old list is let go.
    void adopt(const QList<Sound> &equal);
    // The index tables made ahead for `items`: the index of that list (or of an equal one it
    // adopts) is made from them. They are let go once the search is asked about another list.
    void offerTables(const QList<Sound> &items, std::shared_ptr<const SearchTables> tables);
    // Whether the index in use was made from tables made ahead: for tests.
    bool indexMadeAhead() const { return m_index.madeAhead(); }

private:
    // A query word as answers are compared: folded when it can be.
    struct Word {
        QString text;
        bool folded = true;
        bool operator==(const Word &) const = default;
        // Every item holding this word also holds `other`.
        bool implies(const Word &other) const;
    };
    struct Answer {
        QString section;
        std::optional<QString> source;
        std::optional<QString> folder;
        SoundFilter::SearchScope scope;
        QSet<QString> favorites;   // only in the favourites section
        QList<Word> words;         // distinct, sorted
        QList<int> rows;
    };
    // Answers kept: enough for a word typed and erased letter by letter, but no more rows in
    // all than a few times the library's items.
    static constexpr qsizetype keptAnswers = 12;
    static constexpr qsizetype keptRowsPerItem = 4;

    static QList<Word> wordsOf(const QString &query);
    static bool sameFilters(const Answer &answer, const SoundFilter::Input &input, const QSet<QString> &favorites);
    bool indexed() const;
    // Makes m_index the index of m_items: the one made on the worker, or one made now; with
    // `wholeText`, with the file texts indexed.
    const SearchIndex &index(bool wholeText);
    // Takes the index made on the worker (waiting for it) as m_index when it is for m_items.
    void takeMade();
    // From now on indexes hold the file texts; one being made takes them in if it still can.
    void askForWholeText();
    // Starts making the index of m_items on a worker, unless one is being made.
    void prepareIndex();
    // The tables made ahead for m_items, if any.
    std::shared_ptr<const SearchTables> tablesForItems() const;
    static SearchIndex makeIndex(const QList<Sound> &items, const QHash<QString, QString> &terms,
                                 std::shared_ptr<const SearchTables> tables);

    // The list the answers and the index are for.
    QList<Sound> m_items;
    QHash<QString, QString> m_terms;
    SearchIndex m_index;
    SearchIndex::Scratch m_scratch;
    // An index being made on a worker, and the list it is made of.
    std::future<SearchIndex> m_making;
    // Indexes hold the file texts once the whole-text scope was asked for; the worker making
    // an index reads this flag when its names are done.
    bool m_wholeTextAsked = false;
    std::shared_ptr<std::atomic<bool>> m_makingWholeText;
    QList<Sound> m_makingItems;
    QHash<QString, QString> m_makingTerms;
    // Tables made ahead, and the list they were made for.
    QList<Sound> m_tablesItems;
    std::shared_ptr<const SearchTables> m_tables;
    // Most recently used first.
    QList<Answer> m_answers;
    // Last: destroyed first, so an index being made is finished before what it was made of goes.
    JobPool m_indexer{1};
};
