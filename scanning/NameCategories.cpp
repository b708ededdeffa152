/*
 * Guesses a category by trying the keyword table's rows in order and accepting the first match
 * whose category is held. The name is lowered once and searched in two forms: its set of whole
 * words for ASCII keywords, its full text for the others. When no row is accepted, infer turns to
 * the fallback, so it still returns a name.
 */
#include "NameCategories.h"

#include "CategoryKeywords.h"

#include <QSet>

#include <vector>

namespace {

bool isAscii(const char *text)
{
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    }
    return true;
}

bool isWordCharacter(char32_t cp)
{
    return QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
}

// The lower-cased name cut at every character that is neither a letter, a mark nor a number.
QSet<QString> wordsOf(const QString &lowered)
{
    QSet<QString> words;
    QString word;
    const qsizetype n = lowered.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = lowered.at(i).unicode();
        qsizetype width = 1;
        // An unpaired surrogate keeps width 1 and, being no letter, mark or number, cuts the word
        // like punctuation.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && lowered.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(lowered.at(i), lowered.at(i + 1));
            width = 2;
        }
        if (isWordCharacter(cp)) {
            word.append(lowered.mid(i, width));
        } else {
            // "kick_01" gives "kick" and "01", while "kick01" stays one word that a keyword "kick"
            // would not match. Neighbouring separators add an empty text to the set.
            words.insert(word);
            word.clear();
        }
        i += width;
    }
    words.insert(word);
    return words;
}

struct Keyword {
    QString text;
    bool ascii;  // matched as a whole word; the others anywhere in the name
};

struct KeywordTexts {
    QString category;
    std::vector<Keyword> keywords;
};

// The table as texts, made once: every file of a pass asks it.
const std::vector<KeywordTexts> &keywordTexts()
{
    static const std::vector<KeywordTexts> texts = [] {
        std::vector<KeywordTexts> rows;
        for (const KeywordRow &row : categoryKeywordTable) {
            KeywordTexts texts{QString::fromUtf8(row.category), {}};
            for (const char *keyword : row.keywords)
                texts.keywords.push_back({QString::fromUtf8(keyword), isAscii(keyword)});
            rows.push_back(std::move(texts));
        }
        return rows;
    }();
    return texts;
}

} // namespace

NameCategories::NameCategories(QList<Category> categories) : m_categories(std::move(categories)) {}

QString NameCategories::infer(const QString &name) const
{
    return fromNameTable(name).value_or(fallback());
}

std::optional<QString> NameCategories::fromNameTable(const QString &name) const
{
    const QString lowered = name.toLower();
    const QSet<QString> words = wordsOf(lowered);
    for (const KeywordTexts &row : keywordTexts()) {
        for (const Keyword &keyword : row.keywords) {
            // Only the name has been lowered, so a table keyword containing an ASCII capital could
            // never match.
            const bool match = keyword.ascii ? words.contains(keyword.text) : lowered.contains(keyword.text);
            if (!match)
                continue;
            const QString &category = row.category;
            for (const Category &known : m_categories) {
                if (known.name == category)
                    return category;
            }
            // The row's category is not held, so its other keywords cannot help; the search goes
            // on with the next row.
            break;
        }
    }
    return std::nullopt;
}

QString NameCategories::fallback() const
{
    const QString fallback = QString::fromUtf8(unsortedCategory);
    for (const Category &known : m_categories) {
        if (known.name == fallback)
            return fallback;
    }
    // last() needs a non-empty list, so with no categories the unsorted name is returned although
    // it is not held.
    return m_categories.isEmpty() ? fallback : m_categories.last().name;
}
