#include "SearchIndex.h"
#include "SearchOracle.h"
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
