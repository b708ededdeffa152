/*
 * Covers the whole path of a library search: splitting the query, building an item's search text,
 * filtering by section, source and words, and the lists, totals and messages shown around the
 * result. Tables feed filter and compare the ids it returns, so both the choice of items and their
 * order are checked. Text matching ignores case, whereas sources are matched exactly except for
 * their Unicode form. The last test compares filter with a plain search of searchText, which ties
 * the two functions together: a field added to one has to be added to the other.
 */
#include "SoundFilter.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>

namespace {

// A library item with the fields the filter reads.
Sound testSound(const QString &id, const QString &name, const QString &path, const QString &source,
                const QString &category, const QStringList &tags = {})
{
    return Sound{id, name, path, source, category, tags, {}};
}

// The rows below depend on where each word stands: secret-word is only in the path of b, and Field
// is only in the tags of d. Changing a text here can change which field a row really tests.
QList<Sound> items()
{
    return {
        testSound("a", "Whoosh 1 短促掠过", "/x/whoosh.wav", "Dunmere", "转场与掠过", {"短促"}),
        testSound("b", "木地板脚步 慢走", "/x/secret-word.wav", "Foley Lab", "拟音与动作", {"室内"}),
        testSound("c", "Riser 上升 8s", "/x/riser.wav", "Dunmere", "上升与反转"),
        testSound("d", "rain on roof", "/x/rain.wav", "下载", "自然与环境", {"Field"}),
    };
}

QHash<QString, QString> terms()
{
    // 自然与环境 deliberately has no entry: its items still filter.
    return {{"转场与掠过", "whoosh transition"}, {"拟音与动作", "拟音 脚步 foley"}, {"上升与反转", "上升 riser"}};
}

struct FilterCase {
    const char *name;
    QString section;
    std::optional<QString> source;
    QString query;
    // Holds ids, which need not exist in the library: "gone" matches no item and is simply
    // ignored.
    QSet<QString> favorites;
    QStringList expected;
};

// Conditions are combined, so an item has to pass the section, the source and every query word. In
// sourceSectionAndQuery the favourites a and c are both from Dunmere, and the word riser then
// leaves only c.
class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, KeepsExactlyTheExpectedItemsInLibraryOrder)
{
    const FilterCase &c = GetParam();
    SoundFilter::Input input;
    input.section = c.section;
    input.source = c.source;
    input.query = c.query;
    QStringList ids;
    for (const Sound &sound : SoundFilter::filter(items(), input, c.favorites, terms()))
        ids.append(sound.id);
    EXPECT_EQ(ids, c.expected);
}

const QString all = SoundFilter::allSection;
const QString fav = SoundFilter::favoritesSection;

// A query of nothing but white space has no words and so filters nothing out. The words of a query
// must all be found in the same item: 脚步 is in b and whoosh in a, so together they match neither.
// The source choice is stricter than the query, as dunmere in lower case keeps nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(
        FilterCase{"emptyQueryShowsAll", all, {}, "", {}, {"a", "b", "c", "d"}},
        FilterCase{"whitespaceOnlyQueryShowsAll", all, {}, " \u3000\t", {}, {"a", "b", "c", "d"}},
        FilterCase{"chineseWordInName", all, {}, "木地板", {}, {"b"}},
        FilterCase{"twoWordsBothRequired", all, {}, "  木地板\u3000  脚步 ", {}, {"b"}},
        FilterCase{"twoWordsFromDifferentItemsMatchNothing", all, {}, "脚步 whoosh", {}, {}},
        FilterCase{"wordOnlyInCategoryTerms", all, {}, "foley", {}, {"b"}},
        FilterCase{"wordOnlyInPathMatchesNothing", all, {}, "secret-word", {}, {}},
        FilterCase{"upperCaseQueryMatchesLowerCase", all, {}, "WHOOSH", {}, {"a"}},
        FilterCase{"lowerCaseQueryMatchesUpperCaseTag", all, {}, "field", {}, {"d"}},
        FilterCase{"categoryNameIsSearched", all, {}, "自然", {}, {"d"}},
        FilterCase{"sourceIsSearched", all, {}, "下载", {}, {"d"}},
        FilterCase{"idIsNotSearched", all, {}, "riser-1", {}, {}},
        FilterCase{"englishWithDigit", all, {}, "Whoosh 1", {}, {"a"}},
        FilterCase{"favoritesSection", fav, {}, "", {"c", "gone"}, {"c"}},
        FilterCase{"favoritesSectionEmpty", fav, {}, "", {}, {}},
        FilterCase{"categorySection", "上升与反转", {}, "", {}, {"c"}},
        FilterCase{"categorySectionWithQuery", "拟音与动作", {}, "whoosh", {}, {}},
        FilterCase{"sourceFilter", all, QString("Dunmere"), "", {}, {"a", "c"}},
        FilterCase{"sourceFilterIsExact", all, QString("dunmere"), "", {}, {}},
        FilterCase{"sourceAndSection", "上升与反转", QString("Dunmere"), "", {}, {"c"}},
        FilterCase{"sourceSectionAndQuery", fav, QString("Dunmere"), "riser", {"a", "c"}, {"c"}}),
    [](const ::testing::TestParamInfo<FilterCase> &info) { return std::string(info.param.name); });

struct WordsCase {
    const char *name;
    QString query;
    QStringList words;
};

// Words come back with their case and punctuation unchanged; ignoring case is left to the
// matching. The ideographic space U+3000 separates words just like a space, tab or line break, and
// a run of separators gives no empty words.
class QueryWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(QueryWords, SplitAtUnicodeWhiteSpaceOnly)
{
    EXPECT_EQ(SoundFilter::queryWords(GetParam().query), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryWords,
    ::testing::Values(WordsCase{"empty", "", {}},
                      WordsCase{"spacesAround", "  脚步   whoosh  ", {"脚步", "whoosh"}},
                      WordsCase{"ideographicSpaceTabNewline", "脚步\u3000whoosh\t1\n2", {"脚步", "whoosh", "1", "2"}},
                      WordsCase{"punctuationKept", "「引号」 A.b,", {"「引号」", "A.b,"}},
                      WordsCase{"caseKept", "WhOOsh", {"WhOOsh"}}),
    [](const ::testing::TestParamInfo<WordsCase> &info) { return std::string(info.param.name); });

TEST(SoundFilter, SearchTextJoinsFieldsWithSingleSpaces)
{
    const Sound sound = testSound("a", "Whoosh 1", "/x/a.wav", "Dunmere", "转场与掠过", {"短促", "快"});
    EXPECT_EQ(SoundFilter::searchText(sound, terms()), "Whoosh 1 Dunmere 转场与掠过 whoosh transition 短促 快");
    const Sound plain = testSound("d", "rain", "/x/d.wav", "下载", "自然与环境");
    // A category without terms still contributes an empty piece with its separator, hence the
    // trailing space. Missing tags add nothing, not even a space.
    EXPECT_EQ(SoundFilter::searchText(plain, terms()), "rain 下载 自然与环境 ");
}

TEST(SoundFilter, SourcesAreDistinctInCodePointOrder)
{
    // Eight sources give seven entries, as Dunmere occurs twice. The literal before "clef" is
    // split because a hex escape takes in all the hex digits that follow it, and c is one.
    QList<Sound> list;
    // U+FF21 sorts before U+1D11E by code point, though its UTF-16 unit is the larger one.
    for (const QString &source : {QString("下载"), QString("Foley Lab"), QString("Dunmere"), QString("Dunmere"),
                                  QString::fromUtf8("\xF0\x9D\x84\x9E" "clef"), QString::fromUtf8("\xEF\xBC\xA1"),
                                  QString("A\u0301bc"), QString("Zed")})
        list.append(testSound("x", "n", "/p", source, "c"));
    // The decomposed "Ábc" is listed in its composed form, sorted by that form.
    const QStringList expected{"Dunmere", "Foley Lab", "Zed", "\u00C1bc", "下载", QString::fromUtf8("\xEF\xBC\xA1"),
                               QString::fromUtf8("\xF0\x9D\x84\x9E" "clef")};
    EXPECT_EQ(SoundFilter::sources(list), expected);
}

// Sources written in different Unicode forms: canonically equivalent ones are one entry of the
// source list (in NFC) and choosing it keeps every item of that source, whatever its form.
struct SourceFormCase {
    const char *name;
    QStringList stored;     // item i is "s<i>" with this source
    QString chosen;
    // What the menu shows: one composed entry for each group of equivalent forms, in code point
    // order. 下载 (U+4E0B) therefore comes before the Hangul syllable U+D55C, although it is stored
    // last.
    QStringList listed;
    QStringList kept;
};

class SourceForms : public ::testing::TestWithParam<SourceFormCase> {};

TEST_P(SourceForms, EquivalentFormsAreOneSource)
{
    const SourceFormCase &c = GetParam();
    QList<Sound> list;
    for (qsizetype i = 0; i < c.stored.size(); ++i)
        list.append(testSound(QStringLiteral("s%1").arg(i), "n", "/p", c.stored.at(i), "c"));
    EXPECT_EQ(SoundFilter::sources(list), c.listed);
    SoundFilter::Input input;
    // The chosen text may be in a different form from both the stored and the listed one, so
    // filter has to compare normalized forms rather than the raw strings.
    input.source = c.chosen;
    QStringList ids;
    for (const Sound &sound : SoundFilter::filter(list, input, {}, {}))
        ids.append(sound.id);
    EXPECT_EQ(ids, c.kept);
    // Filtering never rewrites what is stored.
    for (qsizetype i = 0; i < c.stored.size(); ++i)
        EXPECT_EQ(list.at(i).source, c.stored.at(i));
}

const QString cafeComposed = QStringLiteral("Caf\u00E9");
const QString cafeDecomposed = QStringLiteral("Cafe\u0301");

// Only canonical equivalence joins sources. Two marks in either order are one source, but the
// ligature U+FB01 and the letters "fi" stay two, as do names that differ in case or accent.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceForms,
    ::testing::Values(
        SourceFormCase{"composedAndDecomposedChosenComposed", {cafeComposed, "Dunmere", cafeDecomposed}, cafeComposed,
                       {cafeComposed, "Dunmere"}, {"s0", "s2"}},
        SourceFormCase{"composedAndDecomposedChosenDecomposed", {cafeDecomposed, cafeComposed}, cafeDecomposed,
                       {cafeComposed}, {"s0", "s1"}},
        SourceFormCase{"onlyDecomposedStored", {cafeDecomposed, cafeDecomposed}, cafeComposed, {cafeComposed},
                       {"s0", "s1"}},
        SourceFormCase{"hangulSyllableAndJamo", {"\uD55C", "\u1112\u1161\u11AB", "下载"}, "\u1112\u1161\u11AB",
                       {"下载", "\uD55C"}, {"s0", "s1"}},
        SourceFormCase{"marksInEitherOrder", {"a\u0323\u0301", "a\u0301\u0323"}, "a\u0323\u0301",
                       {"\u1EA1\u0301"}, {"s0", "s1"}},
        SourceFormCase{"differentAccentsStayApart", {cafeComposed, "Caf\u00E8", "Cafe\u0300"}, cafeComposed,
                       {"Caf\u00E8", cafeComposed}, {"s0"}},
        SourceFormCase{"compatibilityFormsStayApart", {"\uFB01le", "file"}, "file", {"file", "\uFB01le"}, {"s1"}},
        SourceFormCase{"caseStaysExact", {cafeComposed, "caf\u00E9"}, "caf\u00E9", {cafeComposed, "caf\u00E9"},
                       {"s1"}},
        SourceFormCase{"nonBmpSource", {QString::fromUtf8("\xF0\x9D\x84\x9E"), "Zed"},
                       QString::fromUtf8("\xF0\x9D\x84\x9E"), {"Zed", QString::fromUtf8("\xF0\x9D\x84\x9E")},
                       {"s0"}}),
    [](const ::testing::TestParamInfo<SourceFormCase> &info) { return std::string(info.param.name); });

TEST(SoundFilter, TotalsCountEveryCategory)
{
    QList<Sound> list = items();
    list.append(testSound("e", "n", "/p", "s", "Unknown"));
    list.append(testSound("f", "n", "/p", "s", "上升与反转"));
    const QHash<QString, int> totals = SoundFilter::totals(list);
    // One comes from item c and one from the item f added above.
    EXPECT_EQ(totals.value("上升与反转"), 2);
    EXPECT_EQ(totals.value("Unknown"), 1);
    EXPECT_EQ(totals.value("转场与掠过"), 1);
    // A category without items has no entry at all. The check uses contains because value would
    // return 0 for a missing key as well.
    EXPECT_FALSE(totals.contains("待试听"));
}

TEST(SoundFilter, TotalsAndSourcesCountTextsHoweverTheStringsAreShared)
{
    // A decoded library shares one string per text; scanned items may hold their own copies, and
    // past 64 strings the count goes by text. Every way, equal texts count together.
    QList<Sound> list;
    QHash<QString, int> expected;
    QSet<QString> sources;
    const QString shared = QStringLiteral("共享");
    // The categories include 100 strings made separately and the sources 150, so both pass 64.
    // They repeat only a few texts: 类别0 is the category for i = 0, 90, 180 and 270 and has to be
    // counted as 4, while the shared text is counted 200 times.
    for (int i = 0; i < 300; ++i) {
        // Each text made anew: a string of its own, equal to others in text.
        const QString own = QStringLiteral("类别%1").arg(i % 90);
        const QString category = i % 3 ? shared : own;
        const QString source = i % 2 ? own : shared;
        list.append(testSound(QString::number(i), "n", "/p", source, category));
        ++expected[category];
        sources.insert(source);
    }
    EXPECT_EQ(SoundFilter::totals(list), expected);
    QStringList listed = sources.values();
    // A QSet has no fixed order, so the expected list is sorted here. Comparing UCS-4 gives code
    // point order, which the < of QString does not give for characters outside the basic plane.
    std::sort(listed.begin(), listed.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    EXPECT_EQ(SoundFilter::sources(list), listed);
}

TEST(SoundFilter, CountTextsUseGrouping)
{
    // Passing the locale explicitly keeps the separators independent of the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(SoundFilter::countText(0, english), "无匹配项");
    EXPECT_EQ(SoundFilter::countText(3, english), "3 条音效");
    EXPECT_EQ(SoundFilter::countText(12345, english), "12,345 条音效");
    // The C locale leaves out group separators by default in Qt, so the comma shows that
    // formatCount groups digits even there.
    EXPECT_EQ(SoundFilter::formatCount(100000, QLocale::c()), "100,000");
}

// A first argument of 0 gives the start hint whatever the third one is. With 5 and 0 the third
// decides: 1 gives the search hint and 0 gives no title. With 5 and 2 there is no title either.
TEST(SoundFilter, EmptyStateTitles)
{
    EXPECT_EQ(SoundFilter::emptyStateTitle(0, 0, 0), "用右上角的「音频管理」开始收录");
    EXPECT_EQ(SoundFilter::emptyStateTitle(0, 0, 2), "用右上角的「音频管理」开始收录");
    EXPECT_EQ(SoundFilter::emptyStateTitle(5, 0, 1), "试试更短的关键词或更换筛选");
    EXPECT_EQ(SoundFilter::emptyStateTitle(5, 0, 0), std::nullopt);
    EXPECT_EQ(SoundFilter::emptyStateTitle(5, 2, 1), std::nullopt);
}

} // namespace

namespace {

// The filter searches each piece of an item on its own; it must agree with a plain
// case-insensitive search of the whole search text, including the odd case foldings.
TEST(SoundFilter, AgreesWithCaseInsensitiveSearchOfTheWholeText)
{
    const QStringList texts{"\u212Aelvin scale", "Stra\u00DFe", "\u017Fpring", "\u0130stanbul", "\u03A3\u03BF\u03C6\u03AF\u03B1",
                            QString::fromUtf8("\xF0\x90\x90\x80" "deseret"), "脚步 Foley", "ÅNGSTRÖM", "a"};
    // No entry contains white space, so each is a single query word. A text with a space would be
    // split by filter but searched as one phrase by contains, and the two could then differ.
    const QStringList words{"kelvin", "K", "straße", "STRASSE", "spring", "S", "istanbul", "i̇stanbul", "σοφία",
                            QString::fromUtf8("\xF0\x90\x90\xA8"), "脚", "foley", "ångström", "A", "Ω"};
    for (const QString &text : texts) {
        // The source and category are searched too, so "S" is found in "src" and "A" in "cat" for
        // each text. The expected value also comes from the full search text and so takes this
        // into account.
        const Sound sound = testSound("x", text, "/p", "src", "cat");
        for (const QString &word : words) {
            SoundFilter::Input input;
            input.query = word;
            // The expectation is computed by Qt instead of being written down. The test therefore
            // demands agreement for special foldings such as ß with STRASSE, without stating
            // whether they match.
            const bool expected = SoundFilter::searchText(sound, {}).contains(word, Qt::CaseInsensitive);
            EXPECT_EQ(!SoundFilter::filter({sound}, input, {}, {}).isEmpty(), expected)
                << text.toStdString() << " / " << word.toStdString();
        }
    }
}

} // namespace
