#include "JsonReader.h"
#include "JsonWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray compactString(const QString &text, JsonWriter::Slashes slashes = JsonWriter::Slashes::escaped)
{
    JsonWriter writer(0, slashes);
    writer.value(text);
    return writer.take();
}

// Reads a compact number back through the strict reader.
double readBack(const QByteArray &number)
{
    JsonReader reader;
    QString error;
    EXPECT_TRUE(reader.parse("[" + number + "]", &error)) << error.toStdString();
    double value = std::nan("");
    simdjson::dom::element first = reader.root().at(0).value_unsafe();
    if (first.is_int64())
        value = double(first.get_int64().value_unsafe());
    else
        value = first.get_double().value_unsafe();
    return value;
}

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

TEST_P(JsonDoubleTest, ReadsBackTheIdenticalDouble)
{
    JsonWriter writer;
    writer.value(GetParam());
    const QByteArray text = writer.take();
    const double back = readBack(text);
    EXPECT_EQ(std::memcmp(&back, &GetParam(), sizeof(double)), 0) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Doubles, JsonDoubleTest,
                         ::testing::Values(0.0, 1.5, -0.0, 0.1, 1.0 / 3.0, 760123456.123456789, -978307200.5,
                                           1e22, 5e-324, std::numeric_limits<double>::max(), 9007199254740993.0,
                                           123456789012345678.0));

TEST(JsonWriterTest, WritesShortestNumbersAndIntegersAsIntegers)
{
    JsonWriter writer;
    writer.beginArray();
    writer.value(1.5);
    writer.value(0.0);
    writer.value(std::int64_t(-42));
    writer.value(0.1);
    writer.endArray();
    EXPECT_EQ(writer.take(), "[1.5,0,-42,0.1]");
}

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
    writer.beginObject();
    writer.endObject();
    writer.key(QStringLiteral("c/d"));
    writer.value(true);
    writer.endObject();
    EXPECT_EQ(writer.take(), R"({"a":["x","y"],"b":{},"c\/d":true})");
}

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
    if (!GetParam().valid) {
        EXPECT_FALSE(error.isEmpty());
    }
}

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

TEST(JsonReaderTest, DecodesEscapedSurrogatePairAsOneCharacter)
{
    JsonReader reader;
    QString error;
    ASSERT_TRUE(reader.parse(R"(["\ud83d\ude00\/"])", &error));
    const std::string_view text = reader.root().at(0).get_string().value_unsafe();
    EXPECT_EQ(QString::fromUtf8(text.data(), qsizetype(text.size())), QString::fromUcs4(U"\U0001F600/"));
}

} // namespace
