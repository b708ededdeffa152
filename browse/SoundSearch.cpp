#include "SoundSearch.h"

#include <algorithm>
#include <chrono>
#include <numeric>

bool SoundSearch::Word::implies(const Word &other) const
{
    // A word that cannot be folded is matched as Qt matches it, not as a substring of folded
    // text, so only the same word is known to follow from it.
    if (*this == other)
        return true;
    return folded && other.folded && text.contains(other.text);
}

QList<SoundSearch::Word> SoundSearch::wordsOf(const QString &query)
{
    QList<Word> words;
    for (const QString &typed : SoundFilter::queryWords(query)) {
        const bool folded = SearchIndex::foldable(typed);
        words.append(Word{folded ? SearchIndex::folded(typed) : typed, folded});
    }
    std::sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
        return a.folded != b.folded ? a.folded : a.text < b.text;
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

bool SoundSearch::sameFilters(const Answer &answer, const SoundFilter::Input &input, const QSet<QString> &favorites)
{
    if (answer.section != input.section || answer.source != input.source || answer.folder != input.folder
        || answer.scope != input.scope)
        return false;
    // Comparing a set with itself (shared) costs nothing.
    return input.section != SoundFilter::favoritesSection || answer.favorites == favorites;
}

bool SoundSearch::indexed() const
{
    return m_items.isSharedWith(m_index.items()) && m_terms == m_index.terms();
}

const SearchIndex &SoundSearch::index(bool wholeText)
{
    if (wholeText)
        askForWholeText();
    // The index, or its file texts, may be being made on the worker: that one is taken rather
    // than made twice.
    if (!indexed() || (wholeText && !m_index.indexesWholeText()))
        takeMade();
    if (!indexed()) {
        m_index = makeIndex(m_items, m_terms, tablesForItems());
        m_scratch = {};
    }
    if (wholeText)
        m_index.indexWholeText();
    return m_index;
}

void SoundSearch::askForWholeText()
{
    m_wholeTextAsked = true;
    if (m_makingWholeText)
        m_makingWholeText->store(true);
}

void SoundSearch::takeMade()
{
    if (!m_making.valid())
        return;
    const bool ours = m_items.isSharedWith(m_makingItems) && m_terms == m_makingTerms;
    SearchIndex made = m_making.get();
    m_makingItems = {};
    m_makingTerms = {};
    m_makingWholeText.reset();
    if (ours) {
        made.adopt(m_items);   // the list may have been adopted while the index was made
        m_index = std::move(made);
        m_scratch = {};
    }
}

void SoundSearch::prepareIndex()
{
    if (m_making.valid()) {
        // One being made takes in the file texts when they are asked for before it gets there
        // (askForWholeText); one already made is taken, and what it lacks is made next.
        if (m_making.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        takeMade();
    }
    const bool complete = indexed() && (!m_wholeTextAsked || m_index.indexesWholeText());
    if (complete)
        return;
    m_makingItems = m_items;
    m_makingTerms = m_terms;
    // The worker reads its own shared copies; the lists are never written while shared.
    if (indexed()) {
        // Only the file texts are missing: the worker adds them to a copy of the index.
        m_making = m_indexer.future([index = m_index](const JobPool::StopFlag &) mutable {
            index.indexWholeText();
            return index;
        });
        return;
    }
    m_makingWholeText = std::make_shared<std::atomic<bool>>(m_wholeTextAsked);
    m_making = m_indexer.future(
        [items = m_items, terms = m_terms, tables = tablesForItems(), wholeText = m_makingWholeText](const JobPool::StopFlag &) {
            SearchIndex index = makeIndex(items, terms, tables);
            if (wholeText->load())
                index.indexWholeText();
            return index;
        });
}

std::shared_ptr<const SearchTables> SoundSearch::tablesForItems() const
{
    return m_tables && m_items.isSharedWith(m_tablesItems) ? m_tables : nullptr;
}

SearchIndex SoundSearch::makeIndex(const QList<Sound> &items, const QHash<QString, QString> &terms,
                                   std::shared_ptr<const SearchTables> tables)
{
    if (tables && tables->count == items.size())
        return SearchIndex(items, terms, std::move(tables));
    return SearchIndex(items, terms);
}

void SoundSearch::offerTables(const QList<Sound> &items, std::shared_ptr<const SearchTables> tables)
{
    m_tablesItems = items;
    m_tables = std::move(tables);
}

void SoundSearch::adopt(const QList<Sound> &equal)
{
    if (equal.isSharedWith(m_items) || equal.size() != m_items.size())
        return;
    if (m_tablesItems.isSharedWith(m_items))
        m_tablesItems = equal;
    if (indexed())
        m_index.adopt(equal);
    if (m_makingItems.isSharedWith(m_items))
        m_makingItems = equal;
    m_items = equal;
}

QList<int> SoundSearch::rows(const QList<Sound> &items, const QHash<QString, QString> &terms,
                             const SoundFilter::Input &input, const QSet<QString> &favorites)
{
    // The library hands out the same shared list until its items change.
    if (!items.isSharedWith(m_items) || terms != m_terms) {
        m_items = items;
        m_terms = terms;
        m_answers.clear();
        // Tables made for another list are no use any more; letting go of that list frees it.
        if (!m_tablesItems.isSharedWith(m_items)) {
            m_tablesItems = {};
            m_tables.reset();
        }
    }

    const QList<Word> words = wordsOf(input.query);
    // Once the whole text is searched, every index made ahead holds the file texts.
    if (input.scope == SoundFilter::SearchScope::allText)
        askForWholeText();
    const Answer *narrowest = nullptr;
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        const Answer &answer = m_answers.at(i);
        if (!sameFilters(answer, input, favorites))
            continue;
        if (answer.words == words) {
            m_answers.move(i, 0);
            return m_answers.constFirst().rows;
        }
        const bool narrows = std::all_of(answer.words.cbegin(), answer.words.cend(), [&](const Word &earlier) {
            return std::any_of(words.cbegin(), words.cend(), [&](const Word &word) { return word.implies(earlier); });
        });
        if (narrows && (!narrowest || answer.rows.size() < narrowest->rows.size()))
            narrowest = &answer;
    }

    QList<int> rows;
    if (words.isEmpty() && input.section == SoundFilter::allSection && !input.source && !input.folder) {
        rows.resize(m_items.size());
        std::iota(rows.begin(), rows.end(), 0);
        prepareIndex();
    } else if (words.isEmpty() && input.scope == SoundFilter::SearchScope::allText) {
        // The scope needs nothing of the file texts yet: they are added on the worker meanwhile.
        prepareIndex();
        rows = index(false).filter(input, favorites, m_scratch, narrowest ? &narrowest->rows : nullptr);
    } else {
        const bool wholeText = input.scope == SoundFilter::SearchScope::allText && !words.isEmpty();
        rows = index(wholeText).filter(input, favorites, m_scratch, narrowest ? &narrowest->rows : nullptr);
    }
    m_answers.prepend(Answer{input.section, input.source, input.folder, input.scope,
                             input.section == SoundFilter::favoritesSection ? favorites : QSet<QString>(), words,
                             std::move(rows)});
    qsizetype keptRows = 0;
    for (qsizetype i = 0; i < m_answers.size(); ++i) {
        keptRows += m_answers.at(i).rows.size();
        if (i > 0 && (i >= keptAnswers || keptRows > keptRowsPerItem * m_items.size())) {
            m_answers.resize(i);
            break;
        }
    }
    return m_answers.constFirst().rows;
}
