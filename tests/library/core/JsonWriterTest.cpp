/*
 * Checks how JSON text is written and read: strings, numbers and objects go through the writer and
 * are compared with exact bytes, or with the value the strict reader and decoder get back. Number
 * tests share a round trip and compare bits, so a lost sign or last digit fails. The later tests
 * turn to the reader alone: which texts it accepts, which repeated key it reports and how it
 * decodes escapes. Tables of named cases drive the parameterised suites, and the random test
 * prints its seed so that a failing run can be repeated.
 */
#include "JsonDecoder.h"
#include "JsonReader.h"
#include "JsonWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

namespace {

// Slashes are escaped unless the caller says otherwise, so the one-argument call yields the text
// expected in `escaped`.
QByteArray compactString(const QString &text, JsonWriter::Slashes slashes = JsonWriter::Slashes::escaped)
{
    JsonWriter writer(0, slashes);
    writer.value(text);
    return writer.take();
}

// Reads a compact number back through the strict reader and the decoder the program uses for dates.
double readBack(const QByteArray &number)
{
    JsonReader reader;
    QString error;
    // The brackets are needed because the reader refuses a bare number: 1.5 is parsed as [1.5] and
    // then taken from index 0.
    EXPECT_TRUE(reader.parse("[" + number + "]", &error)) << error.toStdString();
    // If no element can be fetched, NaN is returned, and its bits match none of the finite values
    // the tests expect.
    double value = std::nan("");
    JsonDecoder decoder;
    simdjson::dom::element first;
    if (reader.root().at(0).get(first) == simdjson::SUCCESS) {
        EXPECT_TRUE(decoder.number(first, JsonPath{}, &value)) << decoder.error().toStdString();
    }
    return value;
}

// Compares representations because == calls 0.0 and -0.0 equal, which would hide a lost sign.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// One input with its expected text in each slash mode; the two differ just where the input has a
// slash.
struct StringCase {
    const char *name;
    QString text;
    QByteArray escaped;
    QByteArray plain;
};

class JsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringTest, WritesTheExpectedText)
{
    EXPECT_EQ(compactString(GetParam().text), GetParam().escaped);
    EXPECT_EQ(compactString(GetParam().text, JsonWriter::Slashes::plain), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonStringTest,
    ::testing::Values(
        StringCase{"slash", QStringLiteral("/a/b"), R"("\/a\/b")", R"("/a/b")"},
        StringCase{"quoteAndBackslash", QStringLiteral("a\"b\\c"), R"("a\"b\\c")", R"("a\"b\\c")"},
        StringCase{"controls", QStringLiteral("\n\t\r\b\f") + QChar(0x01) + QChar(0x1f),
                   R"("\n\t\r\b\f\u0001\u001f")", R"("\n\t\r\b\f\u0001\u001f")"},
        StringCase{"chinese", QStringLiteral("雨声"), "\"\xe9\x9b\xa8\xe5\xa3\xb0\"", "\"\xe9\x9b\xa8\xe5\xa3\xb0\""},
        StringCase{"twoByte", QStringLiteral("é"), "\"\xc3\xa9\"", "\"\xc3\xa9\""},
        StringCase{"nonBmp", QString::fromUcs4(U"\U0001F600"), "\"\xf0\x9f\x98\x80\"", "\"\xf0\x9f\x98\x80\""},
        StringCase{"loneSurrogate", QString(QChar(0xd800)), "\"\xef\xbf\xbd\"", "\"\xef\xbf\xbd\""},
        StringCase{"empty", QString(), "\"\"", "\"\""}),
    [](const auto &info) { return std::string(info.param.name); });

class JsonDoubleTest : public ::testing::TestWithParam<double> {};

// Leaves the written form open and demands just that it leads back to the same bits; the text is
// printed on a mismatch.
TEST_P(JsonDoubleTest, ReadsBackTheIdenticalDouble)
{
    JsonWriter writer;
    writer.value(GetParam());
    const QByteArray text = writer.take();
    EXPECT_TRUE(sameBits(readBack(text), GetParam())) << text.toStdString();
}

using Limits = std::numeric_limits<double>;

// Literals are rounded before the writer sees them: 9007199254740993 is 2^53 + 1, halfway between
// two doubles, and becomes 9007199254740992. The test is therefore about the stored double, not
// the digits in the source.
INSTANTIATE_TEST_SUITE_P(Doubles, JsonDoubleTest,
                         ::testing::Values(0.0, 1.5, -0.0, 0.1, 1.0 / 3.0, 760123456.123456789, -978307200.5,
                                           1e22, 5e-324, std::numeric_limits<double>::max(), 9007199254740993.0,
                                           123456789012345678.0));

// Where the shortest text changes form: integers beyond 64 bits, exponents, subnormals, the ends.
INSTANTIATE_TEST_SUITE_P(
    Edges, JsonDoubleTest,
    ::testing::Values(1.2345678901234568e20, -1.2345678901234568e20, 1e20, 1e21, 1e22, 1e23, -1e21,
                      123456789012345683968.0, 9223372036854775808.0, -9223372036854775808.0,
                      9223372036854774784.0, -9223372036854777856.0, 18446744073709551616.0, 18446744073709549568.0,
                      -18446744073709551616.0, 9007199254740992.0, 9007199254740994.0, 9007199254740991.0,
                      -9007199254740993.0, Limits::max(), -Limits::max(), Limits::min(), -Limits::min(),
                      Limits::denorm_min(), -Limits::denorm_min(), std::nextafter(Limits::min(), 0.0),
                      2.2250738585072011e-308, 4.9406564584124654e-324, 1.7976931348623157e308 / 3, 1e-7, 1e-5,
                      5e-7, 1e15, 1e16, 1e17, 1e18, 1e19, -1e19, 0.30000000000000004, 2.0e300, 123e-310));

// Every finite double, not only the ones chosen above: many random bit patterns written as one
// array and read back through the reader and the decoder, each compared bit for bit.
TEST(JsonDoubleRandomTest, RandomBitPatternsReadBackBitForBit)
{
    const std::uint64_t seed = std::random_device{}();
    std::mt19937_64 random(seed);
    std::vector<double> numbers;
    numbers.reserve(200000);
    while (numbers.size() < 200000) {
        const std::uint64_t bits = random();
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        // Patterns with all exponent bits set are infinities or NaN, about one in 2048, and JSON
        // cannot express them. They are drawn again, so the array still gets its full 200000
        // numbers.
        if (std::isfinite(number))
            numbers.push_back(number);
    }
    JsonWriter writer;
    writer.beginArray();
    for (const double number : numbers)
        writer.value(number);
    writer.endArray();
    ASSERT_FALSE(writer.failed());
    const QByteArray text = writer.take();

    JsonReader reader;
    QString error;
    ASSERT_TRUE(reader.parse(text, &error)) << error.toStdString() << " seed " << seed;
    simdjson::dom::array array;
    ASSERT_EQ(reader.root().get_array().get(array), simdjson::SUCCESS);
    // Equal sizes keep numbers[index] in range below. simdjson's array size saturates at 0xFFFFFF,
    // far above the 200000 used here, so the count is exact.
    ASSERT_EQ(array.size(), numbers.size());
    JsonDecoder decoder;
    size_t index = 0;
    int mismatches = 0;
    for (const simdjson::dom::element entry : array) {
        // Set afresh for each entry, so that a value left from the previous one cannot pass for
        // this one.
        double back = std::nan("");
        const bool decoded = decoder.number(entry, JsonPath{}, &back);
        if (!decoded || !sameBits(back, numbers[index])) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &numbers[index], sizeof bits);
            // The hex bits identify the number exactly, and 17 significant digits are enough to
            // tell any two doubles apart. std::dec comes before the decimal part so that the hex
            // setting does not carry on.
            ADD_FAILURE() << "seed " << seed << ": bits 0x" << std::hex << bits << std::dec << " ("
                          << std::setprecision(17) << numbers[index] << ") read back as " << back;
            // Ten reports are enough to show a pattern; a systematic mismatch would otherwise
            // print up to 200000 of them.
            if (++mismatches == 10)
                break;
        }
        ++index;
    }
}

TEST(JsonWriterTest, WritesShortestNumbersAndIntegersAsIntegers)
{
    JsonWriter writer;
    writer.beginArray();
    writer.value(1.5);
    writer.value(0.0);
    // The cast picks the 64-bit integer overload, while the other elements go through the one for
    // doubles. A whole double such as 0.0 still comes out as 0, without a fraction.
    writer.value(std::int64_t(-42));
    writer.value(0.1);
    writer.endArray();
    EXPECT_EQ(writer.take(), "[1.5,0,-42,0.1]");
}

// JSON has no NaN, so the writer records the failure and the caller learns of it by asking
// failed() after writing.
TEST(JsonWriterTest, RefusesNonFiniteNumbers)
{
    JsonWriter writer;
    writer.value(std::nan(""));
    EXPECT_TRUE(writer.failed());
}

TEST(JsonWriterTest, SeparatesMembersAndElements)
{
    JsonWriter writer;
    writer.beginObject();
    writer.key("a");
    writer.value(QStringList{QStringLiteral("x"), QStringLiteral("y")});
    writer.key("b");
    // An empty object between two members checks that closing it restores the outer object's
    // state: the next key must still get its comma.
    writer.beginObject();
    writer.endObject();
    writer.key(QStringLiteral("c/d"));
    writer.value(true);
    writer.endObject();
    EXPECT_EQ(writer.take(), R"({"a":["x","y"],"b":{},"c\/d":true})");
}

// Pins the whole layout: empty containers stay on one line, there is no newline at the end, and
// slashes are plain unless asked for, the reverse of the compact writer's default.
TEST(JsonWriterTest, PrettySortsKeysByCodePointAndIndentsByTwo)
{
    QJsonObject object;
    object.insert(QStringLiteral("b"), 2);
    object.insert(QStringLiteral("a/x"), QJsonArray{QStringLiteral("p/q"), 1.25});
    object.insert(QStringLiteral("B"), QJsonObject{});
    object.insert(QStringLiteral("e"), QJsonArray{});
    // U+FF21 sorts before U+1F600 by code point, though not by UTF-16 unit.
    object.insert(QString::fromUcs4(U"\U0001F600"), true);
    object.insert(QString(QChar(0xff21)), QJsonValue());
    const QByteArray expected = "{\n"
                                "  \"B\": {},\n"
                                "  \"a/x\": [\n"
                                "    \"p/q\",\n"
                                "    1.25\n"
                                "  ],\n"
                                "  \"b\": 2,\n"
                                "  \"e\": [],\n"
                                "  \"\xef\xbc\xa1\": null,\n"
                                "  \"\xf0\x9f\x98\x80\": true\n"
                                "}";
    EXPECT_EQ(JsonWriter::pretty(object), expected);
    EXPECT_TRUE(JsonWriter::pretty(object, JsonWriter::Slashes::escaped).contains(R"("a\/x")"));
}

// U+1F600 is stored as the units d83d de00, so comparing units would put it before U+E000. The
// order must also be strict: a prefix comes before the longer text, and equal texts are not less
// than each other.
TEST(JsonWriterTest, CodePointOrderPutsNonBmpAfterPrivateUse)
{
    const QString high = QString::fromUcs4(U"\U0001F600");
    const QString privateUse(QChar(0xe000));
    EXPECT_TRUE(JsonWriter::codePointLess(privateUse, high));
    EXPECT_FALSE(JsonWriter::codePointLess(high, privateUse));
    EXPECT_TRUE(JsonWriter::codePointLess(QStringLiteral("Category"), QStringLiteral("labels")));
    EXPECT_TRUE(JsonWriter::codePointLess(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_FALSE(JsonWriter::codePointLess(QStringLiteral("ab"), QStringLiteral("ab")));
}

struct ParseCase {
    const char *name;
    QByteArray text;
    bool valid;
};

class JsonReaderTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JsonReaderTest, AcceptsOnlyStrictJsonObjectsAndArrays)
{
    JsonReader reader;
    QString error;
    EXPECT_EQ(reader.parse(GetParam().text, &error), GetParam().valid) << error.toStdString();
    // A refusal must come with a message, since callers have nothing else to show for it.
    if (!GetParam().valid) {
        EXPECT_FALSE(error.isEmpty());
    }
}

// The root must be an object or array, and malformed text inside strings counts too. The bytes c0
// af would decode to 0x2f, a slash, but spread over two bytes where one suffices, which UTF-8
// forbids.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderTest,
    ::testing::Values(ParseCase{"emptyArray", "[]", true}, ParseCase{"object", R"({"a":"\/x"})", true},
                      ParseCase{"surrogatePair", R"(["\ud83d\ude00"])", true},
                      ParseCase{"whiteSpaceAround", " \n[1]\n ", true},
                      ParseCase{"empty", "", false}, ParseCase{"bareNumber", "1", false},
                      ParseCase{"bareString", R"("x")", false}, ParseCase{"bareLiteral", "null", false},
                      ParseCase{"trailingComma", "[1,]", false}, ParseCase{"comment", "[1] // x", false},
                      ParseCase{"trailingText", "[1] x", false}, ParseCase{"unclosed", "[1", false},
                      ParseCase{"singleQuotes", "['a']", false}, ParseCase{"invalidUtf8", "[\"\xff\xfe\"]", false},
                      ParseCase{"overlongUtf8", "[\"\xc0\xaf\"]", false},
                      ParseCase{"loneSurrogateEscape", R"(["\ud800"])", false},
                      ParseCase{"rawControl", "[\"a\nb\"]", false}, ParseCase{"badEscape", R"(["\x"])", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct RepeatCase {
    const char *name;
    QByteArray object;
    const char *repeated;  // null: no key repeats
};

class RepeatedKeyTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedKeyTest, FindsTheSmallestRepeatedKey)
{
    JsonReader reader;
    QString error;
    ASSERT_TRUE(reader.parse(GetParam().object, &error)) << error.toStdString();
    simdjson::dom::object object;
    ASSERT_EQ(reader.root().get_object().get(object), simdjson::SUCCESS);
    const std::optional<std::string_view> key = JsonReader::repeatedKey(object);
    // Tests the pointer, not the text: the empty key is a real expected result, "", and differs
    // from null.
    if (GetParam().repeated) {
        ASSERT_TRUE(key);
        EXPECT_EQ(*key, GetParam().repeated);
    } else {
        EXPECT_FALSE(key) << *key;
    }
}

// An object of `count` distinct keys "k0", "k1", …, followed by `extra` members.
QByteArray manyKeys(int count, const QByteArray &extra = {})
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    // Each generated key ends in a comma, so a last member must follow or the strict reader would
    // refuse the text. The default adds "end", which makes manyKeys(15) an object of 16 members.
    text += extra.isEmpty() ? QByteArray("\"end\":0") : extra;
    return text + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Objects, RepeatedKeyTest,
    ::testing::Values(RepeatCase{"empty", "{}", nullptr}, RepeatCase{"one", R"({"a":1})", nullptr},
                      RepeatCase{"distinct", R"({"a":1,"ab":2,"A":3,"b":{"a":1}})", nullptr},
                      RepeatCase{"twice", R"({"a":1,"b":2,"a":1})", "a"},
                      RepeatCase{"smallestOfTwoRepeats", R"({"b":1,"a":1,"b":2,"a":2})", "a"},
                      RepeatCase{"upperCaseSortsFirst", R"({"x":1,"X":1,"x":2,"X":2})", "X"},
                      RepeatCase{"escapedSpelling", R"({"id":1,"\u0069d":2})", "id"},
                      RepeatCase{"slashEscaped", R"({"/a":1,"\/a":2})", "/a"},
                      RepeatCase{"chinese", R"({"雨":1,"雪":1,"雨":2})", "雨"},
                      RepeatCase{"emptyKey", R"({"":1,"":2})", ""},
                      RepeatCase{"sixteenDistinct", manyKeys(15), nullptr},
                      RepeatCase{"sixteenWithRepeat", manyKeys(14, R"("k3":0,"end":1)"), "k3"},
                      RepeatCase{"manyDistinct", manyKeys(300), nullptr},
                      RepeatCase{"manyWithRepeats", manyKeys(300, R"("k299":0,"k17":0,"end":0)"), "k17"},
                      RepeatCase{"manyRepeatingTheLast", manyKeys(40, R"("end":0,"end":1)"), "end"}),
    [](const auto &info) { return std::string(info.param.name); });

// The pair d83d de00 combines to 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, which must arrive as
// one four-byte UTF-8 character, not as two encoded surrogates.
TEST(JsonReaderTest, DecodesEscapedSurrogatePairAsOneCharacter)
{
    JsonReader reader;
    QString error;
    ASSERT_TRUE(reader.parse(R"(["\ud83d\ude00\/"])", &error));
    const std::string_view text = reader.root().at(0).get_string().value_unsafe();
    // The view carries its own length, which is passed on instead of relying on a terminating
    // zero.
    EXPECT_EQ(QString::fromUtf8(text.data(), qsizetype(text.size())), QString::fromUcs4(U"\U0001F600/"));
}

} // namespace
