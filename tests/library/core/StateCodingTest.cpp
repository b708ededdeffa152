/*
 * Pins down the JSON text of the library state and the catalog: which bytes encoding yields, what
 * decoding accepts and which key an error names. Many inputs are made by editing text: helpers
 * replace one fragment of a complete state, report or catalog, so a failing case differs from a
 * decodable text in one place. A fragment must match its base text byte for byte, or nothing is
 * replaced. The tables feed these texts to parameterised tests, and separate tests show that the
 * bases themselves decode.
 */
#include "StateCoding.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

// Compares representations rather than values: == calls 0.0 and -0.0 equal, while this tells them
// apart.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A state with optional fields both set and unset, empty lists next to absent ones, and text with
// quotes, a backslash, a tab and an emoji. Other tests and the repeated-key table search its
// encoding for exact fragments such as "revision":3 and "id":"B-2", so changing a value here can
// break them.
AudioState richState()
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/home/设计师/音效"), QStringLiteral("/media/盘/Field Recordings")};
    state.settings.watchDownloads = true;
    state.settings.revision = 3;
    ScanRule rule;
    rule.label = QStringLiteral("镜头转场");
    rule.category = QStringLiteral("转场与掠过");
    // An empty list that is present, unlike the second rule's absent lists: the encoder has to
    // keep the two apart.
    rule.extensions = QStringList{};
    rule.nameContains = QStringList{QStringLiteral("whoosh")};
    state.settings.rules = {rule, ScanRule{std::nullopt, QStringLiteral("待试听"), {}, {}, {}, {}, {}, {}}};
    state.items = {
        Sound{QStringLiteral("A-1"), QStringLiteral("雨声 \"大\""), QStringLiteral("/音效/雨声.wav"),
              QStringLiteral("下载"), QStringLiteral("自然与环境"), {QStringLiteral("雨"), QStringLiteral("城市")},
              {QStringLiteral("/备份/雨声.wav")}},
        Sound{QStringLiteral("B-2"), QString::fromUcs4(U"emoji \U0001F600"), QStringLiteral("/x/\\back\tslash.wav"),
              QStringLiteral("音效库"), QStringLiteral("待试听"), {}, {}},
    };
    ScanRecord full;
    // 0.1 + 0.2 is 0.30000000000000004 as a double, which takes 17 significant digits to write; a
    // shorter form would read back as another number.
    full.stamp = FileStamp{123456789, 760123456.123456789, 0.1 + 0.2, {QStringLiteral("拟音")}};
    full.digest = QString(64, QLatin1Char('a'));
    full.revision = -1;
    full.error = QStringLiteral("系统音频解码器无法打开文件");
    full.baseCategory = QStringLiteral("待试听");
    full.derivedTags = QStringList{};
    ScanRecord bare;
    // No creation date, and a modification date of 1/3, which has no finite binary or decimal
    // form, so the text must carry enough digits to restore the same double.
    bare.stamp = FileStamp{0, 1.0 / 3.0, std::nullopt, {}};
    bare.revision = 3;
    state.records.insert(QStringLiteral("/音效/雨声.wav"), full);
    state.records.insert(QStringLiteral("/x/\\back\tslash.wav"), bare);
    ScanReport report;
    report.started = 760000000.25;
    report.finished = 760000012.5;
    report.trigger = QStringLiteral("下载监测");
    report.folders = {QStringLiteral("/home/me/Downloads")};
    report.scanned = 7;
    report.added = 1;
    report.updated = 2;
    report.duplicates = 3;
    report.unchanged = 4;
    report.deferred = 5;
    report.byCategory = {{QStringLiteral("自然与环境"), 2}, {QStringLiteral("待试听"), 1}};
    report.add(QStringLiteral("/音效/雨声.wav"), QStringLiteral("已收录"), QStringLiteral("自然与环境"), false);
    report.add(QStringLiteral("/bad.wav"), QStringLiteral("失败"), QStringLiteral("无法打开"), true);
    ScanReport running;
    // finished stays unset, as for a scan still under way, and the start of 0 must not be taken
    // for a missing date.
    running.started = 0;
    running.trigger = QStringLiteral("手动扫描");
    state.recentReports = {report, running};
    return state;
}

std::optional<AudioState> decoded(const QByteArray &json)
{
    // EXPECT rather than ASSERT below, because ASSERT needs a void function. After a failure the
    // caller gets an empty optional and must check it before dereferencing.
    QString error;
    std::optional<AudioState> state = decodeState(json, &error);
    EXPECT_TRUE(state) << error.toStdString();
    return state;
}

TEST(StateCodingTest, NewLibraryIsWrittenWithEveryRequiredKey)
{
    AudioState state;
    const QByteArray json = encodeState(state);
    // The full text is compared, so this fixes the order of the keys as well as their presence.
    EXPECT_EQ(json, R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},)"
                    R"("items":[],"records":{},"recentReports":[]})");
}

TEST(StateCodingTest, RoundTripKeepsEverythingBitForBit)
{
    const AudioState state = richState();
    const QByteArray json = encodeState(state);
    const std::optional<AudioState> back = decoded(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    // value() returns by value; binding the result to a const reference keeps the temporary alive
    // to the end of the test.
    const ScanRecord &record = back->records.value(QStringLiteral("/音效/雨声.wav"));
    EXPECT_TRUE(sameBits(record.stamp.modified, 760123456.123456789));
    EXPECT_TRUE(sameBits(*record.stamp.created, 0.1 + 0.2));
    EXPECT_TRUE(sameBits(back->records.value(QStringLiteral("/x/\\back\tslash.wav")).stamp.modified, 1.0 / 3.0));
    // A second save writes the same bytes.
    EXPECT_EQ(encodeState(*back), json);
}

// Large record sets are decoded on a second thread: the result and the failure must be the same.
TEST(StateCodingTest, ManyRecordsRoundTripAndFailByKey)
{
    AudioState state = richState();
    for (int i = 0; i < 5000; ++i) {
        ScanRecord record;
        // The size doubles as a marker: record 4321 alone encodes as {"size":4321, and can
        // therefore be broken by a text replacement below.
        record.stamp = FileStamp{i, i + 0.25, std::nullopt, {}};
        record.digest = QString::number(i);
        state.records.insert(QStringLiteral("/批量/%1.wav").arg(i), record);
    }
    QByteArray json = encodeState(state);
    const std::optional<AudioState> back = decoded(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);

    // One record out of 5002 now has a string for its size, and that alone must fail the whole
    // decode.
    json.replace(R"({"size":4321,)", R"({"size":"4321",)");
    QString error;
    EXPECT_FALSE(decodeState(json, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"size\""))) << error.toStdString();
}

TEST(StateCodingTest, WritesCompactUtf8WithEscapedSlashes)
{
    const QByteArray json = encodeState(richState());
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_FALSE(json.contains(": "));
    EXPECT_TRUE(json.contains(R"("path":"\/音效\/雨声.wav")"));
    // The paths and folders in this state start with a slash, so an unescaped one would show up as
    // a quote followed directly by a slash.
    EXPECT_FALSE(json.contains("\"/"));
    EXPECT_TRUE(json.contains(R"(雨声 \"大\")"));
    EXPECT_FALSE(json.contains("\\u"));
    // The stored path holds one backslash and a real tab. The slashes and the backslash each gain
    // a backslash, and the tab becomes \t.
    EXPECT_TRUE(json.contains(R"("\/x\/\\back\tslash.wav")"));
}

TEST(StateCodingTest, OptionalFieldsAreLeftOutWhenAbsent)
{
    const QByteArray json = encodeState(richState());
    // Absent means that the key is missing: a null anywhere in the text fails this check.
    EXPECT_FALSE(json.contains("null"));
    // The record without digest, error, category and tags.
    EXPECT_TRUE(json.contains(R"({"stamp":{"size":0,"modified":0.3333333333333333,"tags":[]},"revision":3})"));
    // The running report has no "finished"; the rule without label has only its category.
    EXPECT_TRUE(json.contains(R"({"started":0,"trigger":)"));
    EXPECT_TRUE(json.contains(R"({"category":"待试听"})"));
    // A present empty list stays present.
    EXPECT_TRUE(json.contains(R"("extensions":[])"));
    // The first record sets this list explicitly to empty; the second leaves it unset and gets no
    // key.
    EXPECT_TRUE(json.contains(R"("derivedTags":[])"));
}

TEST(StateCodingTest, DatesZeroAndOneAndAHalf)
{
    AudioState state;
    ScanRecord record;
    // Dates are plain seconds counted from the start of 2001 in UTC. Zero is a valid date and must
    // not be dropped as unset. A whole number is written without a fraction, so 0 and not 0.0.
    record.stamp.modified = 0;
    record.stamp.created = 1.5;
    state.records.insert(QStringLiteral("/a.wav"), record);
    const QByteArray json = encodeState(state);
    EXPECT_TRUE(json.contains(R"("modified":0,"created":1.5)"));
    const std::optional<AudioState> back = decoded(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->records.value(QStringLiteral("/a.wav")).stamp.modified, 0.0);
    EXPECT_EQ(back->records.value(QStringLiteral("/a.wav")).stamp.created, 1.5);
    EXPECT_EQ(dateToDateTime(0).toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
}

// The text a default AudioState encodes to, used as a base for insertions: the helpers below find
// "records":{} and "recentReports":[] in it by exact spelling.
const QByteArray minimalState = R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},)"
                                R"("items":[],"records":{},"recentReports":[]})";

TEST(StateCodingTest, ReadsUnescapedSlashesNullOptionalsAndIgnoresUnknownKeys)
{
    // The keys also come in another order than the encoder writes them, and unknown ones sit at
    // the top level, inside settings and inside a sound.
    const QByteArray json =
        R"({"extra":{"deep":[1,2]},"settings":{"rules":[{"category":"c","label":null,"addTags":null}],)"
        R"("folders":["/a"],"watchDownloads":true,"revision":2,"future":1},)"
        R"("items":[{"alternates":[],"tags":[],"category":"c","source":"s","path":"/p.wav","name":"n","id":"1","x":0}],)"
        R"("records":{"/p.wav":{"stamp":{"size":5,"modified":1,"created":null,"tags":[]},"revision":2,)"
        R"("digest":null,"error":null,"baseCategory":null,"derivedTags":null}},"recentReports":[]})";
    const std::optional<AudioState> state = decoded(json);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->settings.folders, QStringList{QStringLiteral("/a")});
    // A null label or addTags gives the same rule as leaving the key out.
    EXPECT_EQ(state->settings.rules.value(0), (ScanRule{std::nullopt, QStringLiteral("c"), {}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(state->items.value(0).path, QStringLiteral("/p.wav"));
    const ScanRecord record = state->records.value(QStringLiteral("/p.wav"));
    // 5 and 1 are the stamp's size and modification date, and the lone 2 is the revision; the
    // members given as null come out empty.
    EXPECT_EQ(record, (ScanRecord{FileStamp{5, 1, std::nullopt, {}}, {}, 2, {}, {}, {}}));
    // Written back without the absent fields.
    EXPECT_TRUE(encodeState(*state).contains(R"({"stamp":{"size":5,"modified":1,"tags":[]},"revision":2})"));
}

// name becomes the end of the test's name, so it must be unique within the table and hold only
// ASCII letters, digits and underscores.
struct BrokenCase {
    const char *name;
    QByteArray json;
    const char *key;  // the key the message must name
};

class BrokenStateTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenStateTest, FailsAsAWholeNamingTheKey)
{
    QString error;
    EXPECT_FALSE(decodeState(GetParam().json, &error));
    // The quotes are part of the search, so a longer word that merely contains the key does not
    // count.
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(GetParam().key)))) << error.toStdString();
}

// Puts one report into the otherwise empty state. replace() edits the local copy, so minimalState
// stays intact for the other cases.
QByteArray withReport(const QByteArray &report)
{
    QByteArray json = minimalState;
    return json.replace(R"("recentReports":[])", R"("recentReports":[)" + report + "]");
}

// The record is filed under /a.wav, which is why the repeated-key table expects the place
// records./a.wav.stamp.
QByteArray withRecord(const QByteArray &record)
{
    QByteArray json = minimalState;
    return json.replace(R"("records":{})", R"("records":{"/a.wav":)" + record + "}");
}

// Holds the required keys of a report; "finished" is left out because it is optional.
// reportWithout() cuts members from this text, and other cases replace its empty map or details
// list.
const QByteArray goodReport = R"({"started":0,"trigger":"t","folders":[],"scanned":0,"added":0,"updated":0,)"
                              R"("duplicates":0,"unchanged":0,"deferred":0,"failures":0,"omitted":0,)"
                              R"("byCategory":{},"details":[]})";

// Cuts one member with its value and one comma, so that the rest is still well-formed JSON and
// decoding fails on the missing key rather than on syntax. The key must be in goodReport. Quotes
// are not tracked, so no string value in the report may hold a comma, brace or bracket.
QByteArray reportWithout(const char *key)
{
    QByteArray report = goodReport;
    const QByteArray member = QByteArray("\"") + key + "\":";
    qsizetype start = report.indexOf(member);
    qsizetype end = start + member.size();
    int depth = 0;
    // Runs to the comma or closing brace that ends the member. Inside a nested value depth is
    // above zero and both are passed over: for "byCategory":{} depth goes to 1 at the opening
    // brace and back to 0 at the closing one, and the scan stops at the comma after it.
    while (end < report.size() && (depth > 0 || (report[end] != ',' && report[end] != '}'))) {
        if (report[end] == '{' || report[end] == '[')
            ++depth;
        if (report[end] == '}' || report[end] == ']')
            --depth;
        ++end;
    }
    // A member in the middle takes its trailing comma: without "scanned" the text reads
    // "folders":[],"added":0.
    if (report[end] == ',')
        ++end;
    else if (report[start - 1] == ',')
        --start;  // the last member takes its leading comma along
    report.remove(start, end - start);
    return report;
}

// The cases cover required keys that are missing or null and values of the wrong type, from the
// top level down to a detail line. Null passes for optional fields only: "digest":null decodes in
// an earlier test, while "digest":5 fails here. In byCategory the message names the entry's own
// key, 雨, whereas a bad folder entry is reported under its list, "folders".
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenStateTest,
    ::testing::Values(
        BrokenCase{"settingsMissing", R"({"items":[],"records":{},"recentReports":[]})", "settings"},
        BrokenCase{"recentReportsNull",
                   R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},)"
                   R"("items":[],"records":{},"recentReports":null})",
                   "recentReports"},
        BrokenCase{"watchDownloadsAsNumber",
                   R"({"settings":{"folders":[],"watchDownloads":0,"rules":[],"revision":0},)"
                   R"("items":[],"records":{},"recentReports":[]})",
                   "watchDownloads"},
        BrokenCase{"revisionFractional",
                   R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":1.5},)"
                   R"("items":[],"records":{},"recentReports":[]})",
                   "revision"},
        BrokenCase{"folderEntryNotString",
                   R"({"settings":{"folders":["/a",2],"watchDownloads":false,"rules":[],"revision":0},)"
                   R"("items":[],"records":{},"recentReports":[]})",
                   "folders"},
        BrokenCase{"ruleWithoutCategory",
                   R"({"settings":{"folders":[],"watchDownloads":false,"rules":[{"label":"x"}],"revision":0},)"
                   R"("items":[],"records":{},"recentReports":[]})",
                   "category"},
        BrokenCase{"soundTagsNull",
                   R"({"settings":{"folders":[],"watchDownloads":false,"rules":[],"revision":0},"items":[)"
                   R"({"id":"1","name":"n","path":"/p","source":"s","category":"c","tags":null,"alternates":[]}],)"
                   R"("records":{},"recentReports":[]})",
                   "tags"},
        BrokenCase{"recordStampMissing", withRecord(R"({"revision":0})"), "stamp"},
        BrokenCase{"stampSizeString", withRecord(R"({"stamp":{"size":"5","modified":0,"tags":[]},"revision":0})"),
                   "size"},
        BrokenCase{"stampModifiedNull", withRecord(R"({"stamp":{"size":5,"modified":null,"tags":[]},"revision":0})"),
                   "modified"},
        BrokenCase{"digestNumber",
                   withRecord(R"({"stamp":{"size":5,"modified":0,"tags":[]},"revision":0,"digest":5})"), "digest"},
        BrokenCase{"reportWithoutByCategory", withReport(reportWithout("byCategory")), "byCategory"},
        BrokenCase{"reportWithoutOmitted", withReport(reportWithout("omitted")), "omitted"},
        BrokenCase{"reportWithoutDetails", withReport(reportWithout("details")), "details"},
        BrokenCase{"byCategoryValueString", withReport(QByteArray(goodReport).replace(R"("byCategory":{})",
                                                                                     R"("byCategory":{"雨":"2"})")),
                   "雨"},
        BrokenCase{"detailLineWithoutNote",
                   withReport(QByteArray(goodReport).replace(R"("details":[])",
                                                             R"("details":[{"path":"/a","result":"失败"}])")),
                   "note"},
        BrokenCase{"finishedString", withReport(QByteArray(goodReport).replace(R"("started":0)",
                                                                               R"("started":0,"finished":"x")")),
                   "finished"}),
    [](const auto &info) { return std::string(info.param.name); });

// where is spelled as a path, with member names joined by dots and list entries given by index,
// such as settings.rules[0].
struct RepeatedCase {
    const char *name;
    QByteArray json;
    const char *key;    // the repeated key the message names
    const char *where;  // where its object is, empty for the top level
};

class RepeatedKeyStateTest : public ::testing::TestWithParam<RepeatedCase> {};

// A key written twice would keep one value and the next save would drop the other: the whole file
// fails instead, wherever the object is and whatever the key.
TEST_P(RepeatedKeyStateTest, FailsAsAWholeNamingTheKeyAndPlace)
{
    QString error;
    EXPECT_FALSE(decodeState(GetParam().json, &error));
    // The whole message is compared, not just searched for the key, so its wording and the place
    // in full-width brackets are fixed too.
    QString expected = QStringLiteral("键 \"%1\" 重复出现").arg(QString::fromUtf8(GetParam().key));
    // A repeat at the top level has no place, and the message then ends after the key's part.
    if (*GetParam().where)
        expected += QStringLiteral("（位置：%1）").arg(QString::fromUtf8(GetParam().where));
    EXPECT_EQ(error.toStdString(), expected.toStdString());
}

// The encoded rich state with `from` replaced by `to` (once).
QByteArray richWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray json = encodeState(richState());
    // Only the first match is replaced, so the order of the encoded text picks the object:
    // "revision":3 hits the settings, although a record further on has the same pair.
    const qsizetype at = json.indexOf(from);
    // Reports a fragment that no longer occurs in the encoded state by its own text, which points
    // to the table entry to adjust.
    EXPECT_GE(at, 0) << from.toStdString();
    return json.replace(at, from.size(), to);
}

QByteArray manyRecordsRepeating(const char *path)
{
    QByteArray records = R"("records":{)";
    for (int i = 0; i < 40; ++i)
        records += "\"/r/" + QByteArray::number(i) + R"(.wav":{"stamp":{"size":1,"modified":0,"tags":[]},"revision":0},)";
    // This record closes the object, which is what makes the comma after each earlier one valid.
    records += "\"" + QByteArray(path) + R"(":{"stamp":{"size":2,"modified":0,"tags":[]},"revision":0}})";
    QByteArray json = minimalState;
    return json.replace(R"("records":{})", records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RepeatedKeyStateTest,
    ::testing::Values(
        RepeatedCase{"itemsAgainAsAnEmptyList", richWith(R"("records":{)", R"("items":[],"records":{)"), "items", ""},
        RepeatedCase{"itemsSpelledWithAnEscape", richWith(R"("records":{)", R"("\u0069tems":[],"records":{)"),
                     "items", ""},
        RepeatedCase{"unknownTopLevelKey", richWith(R"("items":)", R"("x":1,"x":1,"items":)"), "x", ""},
        RepeatedCase{"settingsRevision", richWith(R"("revision":3)", R"("revision":3,"revision":4)"), "revision",
                     "settings"},
        RepeatedCase{"ruleLabel", richWith(R"("label":"镜头转场")", R"("label":"镜头转场","label":"x")"), "label",
                     "settings.rules[0]"},
        RepeatedCase{"soundId", richWith(R"("id":"B-2")", R"("id":"B-2","id":"C-3")"), "id", "items[1]"},
        RepeatedCase{"soundTags", richWith(R"("tags":[],"alternates")", R"("tags":[],"tags":["x"],"alternates")"),
                     "tags", "items[1]"},
        RepeatedCase{"recordPath", manyRecordsRepeating("/r/17.wav"), "/r/17.wav", "records"},
        RepeatedCase{"recordDigest", richWith(R"("digest")", R"("digest":null,"digest")"), "digest",
                     "records./音效/雨声.wav"},
        RepeatedCase{"stampModified", withRecord(R"({"stamp":{"size":5,"modified":0,"modified":1,"tags":[]},)"
                                                 R"("revision":0})"),
                     "modified", "records./a.wav.stamp"},
        RepeatedCase{"byCategoryEntry", richWith(R"("byCategory":{)", R"("byCategory":{"待试听":9,)"), "待试听",
                     "recentReports[0].byCategory"},
        RepeatedCase{"reportCounter", richWith(R"("omitted":)", R"("scanned":1,"omitted":)"), "scanned",
                     "recentReports[0]"},
        RepeatedCase{"reportFinished", richWith(R"("trigger":"下载监测")", R"("finished":null,"trigger":"下载监测")"),
                     "finished", "recentReports[0]"},
        RepeatedCase{"reportDetails", richWith(R"("omitted":)", R"("details":[],"omitted":)"), "details",
                     "recentReports[0]"},
        RepeatedCase{"detailLine", richWith(R"("result":"已收录")", R"("result":"已收录","result":"失败")"),
                     "result", "recentReports[0].details[0]"},
        RepeatedCase{"insideAnIgnoredValue", richWith(R"("items":)", R"("extra":[[{"k":1,"k":1}]],"items":)"), "k",
                     "extra[0][0]"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StateCodingTest, ManyDistinctKeysAreNoRepeat)
{
    // Guards the repeated-key table: the same records without the repeat decode.
    const std::optional<AudioState> state = decoded(manyRecordsRepeating("/r/40.wav"));
    ASSERT_TRUE(state);
    // The forty numbered records plus /r/40.wav.
    EXPECT_EQ(state->records.size(), 41);
}

TEST(StateCodingTest, AReportWithEveryRequiredKeyDecodes)
{
    // Guards the broken-report table: its base report is valid.
    EXPECT_TRUE(decoded(withReport(goodReport)));
}

TEST(StateCodingTest, RejectsMalformedJsonWithTheParserMessage)
{
    QString error;
    // The text stops after a colon, which is a syntax error, and the message for it starts with
    // JSON.
    EXPECT_FALSE(decodeState("{\"settings\":", &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("JSON"))) << error.toStdString();
    // The byte 0xFF cannot occur in UTF-8. The empty array in the next call is well-formed JSON,
    // but a state has to be an object.
    EXPECT_FALSE(decodeState("[\"\xff\"]", &error));
    EXPECT_FALSE(decodeState("[]", &error));
}

// Carries two keys that decoding ignores, "note" in the item and "version" at the top. The path is
// relative and the alternate absolute, which matters once the catalog is loaded from a file.
const QByteArray catalogJson = R"({"items":[{"id":"c1","name":"门铃","path":"sounds/door.wav","source":"内置",)"
                               R"("category":"界面与提示","tags":["铃"],"alternates":["/abs/door.wav"],"note":"x"}],)"
                               R"("categories":[{"name":"界面与提示","terms":"bell ding"}],"version":2})";

TEST(CatalogCodingTest, DecodesItemsAndCategoriesInFileOrder)
{
    QString error;
    const std::optional<Catalog> catalog = decodeCatalog(catalogJson, &error);
    ASSERT_TRUE(catalog) << error.toStdString();
    ASSERT_EQ(catalog->items.size(), 1);
    // Decoding from memory knows no folder, so the relative path comes back as written;
    // loadCatalog() is what resolves it.
    EXPECT_EQ(catalog->items.at(0),
              (Sound{QStringLiteral("c1"), QStringLiteral("门铃"), QStringLiteral("sounds/door.wav"),
                     QStringLiteral("内置"), QStringLiteral("界面与提示"), {QStringLiteral("铃")},
                     {QStringLiteral("/abs/door.wav")}}));
    EXPECT_EQ(catalog->categories, (QList<Category>{{QStringLiteral("界面与提示"), QStringLiteral("bell ding")}}));
}

TEST(CatalogCodingTest, LoadResolvesRelativePathsAgainstTheCatalogFolder)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("catalog.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(catalogJson);
    // Flushes the text to disk: loadCatalog() opens the file by name and could otherwise read less
    // than was written.
    file.close();
    QString error;
    const std::optional<Catalog> catalog = loadCatalog(file.fileName(), &error);
    ASSERT_TRUE(catalog) << error.toStdString();
    EXPECT_EQ(catalog->items.at(0).path, dir.filePath(QStringLiteral("sounds/door.wav")));
    // The alternate is already absolute and is left alone.
    EXPECT_EQ(catalog->items.at(0).alternates, QStringList{QStringLiteral("/abs/door.wav")});

    EXPECT_FALSE(loadCatalog(dir.filePath(QStringLiteral("missing.json")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// from is replaced by to in catalogJson, and an empty to removes it. Such a from includes the
// comma before the member, so the rest stays well-formed.
struct BrokenCatalogCase {
    const char *name;
    QByteArray from;
    QByteArray to;
    const char *key;
};

class BrokenCatalogTest : public ::testing::TestWithParam<BrokenCatalogCase> {};

TEST_P(BrokenCatalogTest, FailsAsAWholeNamingTheKey)
{
    QByteArray json = catalogJson;
    json.replace(GetParam().from, GetParam().to);
    // Stops when from was not found: the unchanged catalog would decode, and the case would test
    // nothing.
    ASSERT_NE(json, catalogJson);
    QString error;
    EXPECT_FALSE(decodeCatalog(json, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(GetParam().key)))) << error.toStdString();
}

// "itemsMissing" renames the key to "things", which is ignored as unknown, so the failure comes
// from the absent items. The last two cases write a valid key twice; here the message is checked
// for the key but not for the place.
INSTANTIATE_TEST_SUITE_P(
    Catalogs, BrokenCatalogTest,
    ::testing::Values(BrokenCatalogCase{"withoutAlternates", R"(,"alternates":["/abs/door.wav"])", "", "alternates"},
                      BrokenCatalogCase{"tagsNull", R"("tags":["铃"])", R"("tags":null)", "tags"},
                      BrokenCatalogCase{"idNumber", R"("id":"c1")", R"("id":1)", "id"},
                      BrokenCatalogCase{"termsMissing", R"(,"terms":"bell ding")", "", "terms"},
                      BrokenCatalogCase{"categoriesObject", R"("categories":[{"name":"界面与提示","terms":"bell ding"}])",
                                        R"("categories":{})", "categories"},
                      BrokenCatalogCase{"itemsMissing", R"("items":)", R"("things":)", "items"},
                      BrokenCatalogCase{"pathRepeated", R"("path":"sounds/door.wav")",
                                        R"("path":"sounds/door.wav","path":"sounds/bell.wav")", "path"},
                      BrokenCatalogCase{"categoriesRepeated", R"(,"version":2)", R"(,"categories":[])", "categories"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// kind holds a ScanOutcome::Kind as an int and is cast back for the comparison.
struct ResultCase {
    const char *name;
    const char *text;
    int kind;
};

class ResultTextTest : public ::testing::TestWithParam<ResultCase> {};

// A detail line's result is stored as its text; one this program never writes (a hand-edited
// file, another version's word) loads as Other and is saved back as it was.
TEST_P(ResultTextTest, LoadsAsItsOutcomeAndSavesBackUnchanged)
{
    const ResultCase &c = GetParam();
    // Spelled the way the encoder writes a detail line: same key order, no spaces, and a path
    // without a slash, which would come back escaped. That lets the last check find the line
    // unchanged in the new text.
    const QByteArray line = R"({"path":"a.wav","result":")" + QByteArray(c.text) + R"(","note":"n"})";
    const std::optional<AudioState> state =
        decoded(withReport(QByteArray(goodReport).replace(R"("details":[])", R"("details":[)" + line + "]")));
    ASSERT_TRUE(state);
    // Both sizes are asserted before the lists are indexed, since an index past the end would be
    // undefined behaviour rather than a test failure.
    ASSERT_EQ(state->recentReports.size(), 1);
    ASSERT_EQ(state->recentReports[0].details.size(), 1);
    const ScanOutcome &result = state->recentReports[0].details[0].result;
    EXPECT_EQ(result.kind(), ScanOutcome::Kind(c.kind));
    EXPECT_EQ(result.text(), QString::fromUtf8(c.text));
    EXPECT_TRUE(encodeState(*state).contains(R"("details":[)" + line + "]"));
}

// The match is exact: the failure word with a trailing space is not trimmed into Failed but loads
// as Other, space included, and an empty result is kept as well.
INSTANTIATE_TEST_SUITE_P(Table, ResultTextTest,
                         ::testing::Values(ResultCase{"added", "已收录", ScanOutcome::Added},
                                           ResultCase{"failed", "失败", ScanOutcome::Failed},
                                           ResultCase{"handEdited", "人工复核", ScanOutcome::Other},
                                           ResultCase{"failedWithSpace", "失败 ", ScanOutcome::Other},
                                           ResultCase{"empty", "", ScanOutcome::Other}),
                         [](const ::testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });

} // namespace
