// The key tables behind the catalog and library.json decoders, checked key by key over every
// object type: each required key is required and named where it is missing, an empty object
// names the first required key, keys are found in any order, and unknown keys are ignored but
// still checked for repeated keys inside.

#include "StateCoding.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <ostream>

namespace {

// Every list or map that a path in objectTypes steps through needs at least one entry here, or the
// edits below have no object to change. The same state also serves the round trip at the end,
// which compares it as a whole.
AudioState everyType()
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/音效")};
    state.settings.watchDownloads = true;
    state.settings.revision = 2;
    state.settings.rules = {ScanRule{QStringLiteral("转场"), QStringLiteral("待试听"), QStringList{QStringLiteral("wav")},
                                     QStringList{}, QStringList{QStringLiteral("rain")}, QStringList{QStringLiteral("拟音")},
                                     QStringList{QStringLiteral("待试听")}, QStringList{QStringLiteral("常用")}}};
    state.items = {Sound{QStringLiteral("A-1"), QStringLiteral("雨声"), QStringLiteral("/音效/雨声.wav"),
                         QStringLiteral("下载"), QStringLiteral("待试听"), {QStringLiteral("雨")},
                         {QStringLiteral("/备份/雨声.wav")}}};
    ScanRecord record;
    // The fractions .5 and .25 are exact in binary, so the times can survive being written as text
    // and read back without rounding.
    record.stamp = FileStamp{42, 760000000.5, 759999999.25, {QStringLiteral("拟音")}};
    record.digest = QString(64, QLatin1Char('b'));
    record.revision = 2;
    record.error = QStringLiteral("无法打开");
    record.baseCategory = QStringLiteral("待试听");
    record.derivedTags = QStringList{QStringLiteral("常用")};
    // The key is a file path, yet it counts as a single step in objectTypes, and error places
    // repeat it unchanged: records./a.wav.
    state.records.insert(QStringLiteral("/a.wav"), record);
    ScanReport report;
    report.started = 760000000.25;
    report.finished = 760000001.75;
    report.trigger = QStringLiteral("手动扫描");
    report.folders = {QStringLiteral("/音效")};
    // The counters from here to deferred all differ, so a decoder that mixed up two of them would
    // fail the equality check in the order test.
    report.scanned = 1;
    report.added = 2;
    report.updated = 3;
    report.duplicates = 4;
    report.unchanged = 5;
    report.deferred = 6;
    report.byCategory = {{QStringLiteral("待试听"), 1}};
    // Supplies the entry that the path recentReports, 0, details, 0 leads to. It has to come
    // before the report is copied into the state.
    report.add(QStringLiteral("/a.wav"), QStringLiteral("失败"), QStringLiteral("无法打开"), true);
    state.recentReports = {report};
    return state;
}

// Written by hand as JSON, with one item and one category so that position 0 exists in both
// arrays.
const QByteArray catalogText = R"({"items":[{"id":"c1","name":"门铃","path":"/door.wav","source":"内置",)"
                               R"("category":"界面与提示","tags":["铃"],"alternates":[]}],)"
                               R"("categories":[{"name":"界面与提示","terms":"bell"}]})";

enum class Document { state, catalog };

// Text that does not parse gives an empty object here, not an error; TheBaseDocumentDecodes is
// what would then fail, since both roots have required keys.
QJsonObject baseObject(Document document)
{
    const QByteArray text = document == Document::state ? encodeState(everyType()) : catalogText;
    return QJsonDocument::fromJson(text).object();
}

// The object at `path` (keys and array positions) inside `value`, changed by `edit`.
QJsonValue edited(const QJsonValue &value, QStringList path, const std::function<void(QJsonObject &)> &edit)
{
    // The end of the path: the edit works on a copy, and each caller up the chain stores the
    // returned value in its own copy. The base passed in stays unchanged.
    if (path.isEmpty()) {
        QJsonObject object = value.toObject();
        edit(object);
        return object;
    }
    const QString step = path.takeFirst();
    // The value found decides how a step is read, not the step's text: "0" is a position in an
    // array but would be a key in an object.
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        const qsizetype position = step.toLongLong();
        // The position must already exist, since replace does not extend the array.
        array.replace(position, edited(array.at(position), path, edit));
        return array;
    }
    QJsonObject object = value.toObject();
    // A key that is absent would be added with an edited empty object, so a misspelt path changes
    // the wrong place instead of stopping here.
    object.insert(step, edited(object.value(step), path, edit));
    return object;
}

QByteArray compact(const QJsonValue &value)
{
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Decodes the text as its kind of document; returns the error, empty on success.
QString failure(Document document, const QByteArray &text)
{
    QString error;
    // The casts give both branches the type bool; an optional does not convert to it implicitly in
    // a conditional expression.
    const bool decoded = document == Document::state ? bool(decodeState(text, &error)) : bool(decodeCatalog(text, &error));
    return decoded ? QString() : error;
}

// Builds the full expected message. For a root object the place is empty and the suffix is
// dropped; for a missing id in a sound the message ends in （位置：items[0]）.
QString located(const QString &message, const QString &where)
{
    return where.isEmpty() ? message : message + QStringLiteral("（位置：%1）").arg(where);
}

struct ObjectType {
    const char *name;
    Document document;
    QStringList path;   // where one object of the type sits in the base document
    const char *where;  // that place as the error message writes it
    // Lists only keys whose absence must be an error: a rule needs just category, though everyType
    // fills other fields too. The first entry must be the key the decoder reports first for an
    // empty object.
    QStringList required;
};

// Each row runs through all the parameterized tests below. A new object type needs a row here and
// an instance in its base document, with path and where leading to the same object.
const QList<ObjectType> objectTypes{
    {"state", Document::state, {}, "", {"settings", "items", "records", "recentReports"}},
    {"settings", Document::state, {"settings"}, "settings", {"folders", "watchDownloads", "rules", "revision"}},
    {"rule", Document::state, {"settings", "rules", "0"}, "settings.rules[0]", {"category"}},
    {"sound", Document::state, {"items", "0"}, "items[0]",
     {"id", "name", "path", "source", "category", "tags", "alternates"}},
    {"record", Document::state, {"records", "/a.wav"}, "records./a.wav", {"stamp", "revision"}},
    {"stamp", Document::state, {"records", "/a.wav", "stamp"}, "records./a.wav.stamp", {"size", "modified", "tags"}},
    {"report", Document::state, {"recentReports", "0"}, "recentReports[0]",
     {"started", "trigger", "folders", "scanned", "added", "updated", "duplicates", "unchanged", "deferred",
      "failures", "omitted", "byCategory", "details"}},
    {"line", Document::state, {"recentReports", "0", "details", "0"}, "recentReports[0].details[0]",
     {"path", "result", "note"}},
    {"catalog", Document::catalog, {}, "", {"items", "categories"}},
    {"catalogSound", Document::catalog, {"items", "0"}, "items[0]",
     {"id", "name", "path", "source", "category", "tags", "alternates"}},
    {"category", Document::catalog, {"categories", "0"}, "categories[0]", {"name", "terms"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ObjectType; without it, parameters would be printed as raw bytes.
void PrintTo(const ObjectType &type, std::ostream *out)
{
    *out << type.name;
}

class FieldTableTest : public ::testing::TestWithParam<ObjectType> {};

TEST_P(FieldTableTest, TheBaseDocumentDecodes)
{
    // Guards every case below: without the edit, the document is valid.
    EXPECT_EQ(failure(GetParam().document, compact(baseObject(GetParam().document))), QString());
}

TEST_P(FieldTableTest, EachRequiredKeyMissingIsNamedWithItsPlace)
{
    const ObjectType &type = GetParam();
    for (const QString &key : type.required) {
        // Starts from a fresh base for every key, so exactly one key is missing at a time and the
        // message can name no other.
        const QJsonValue changed =
            edited(baseObject(type.document), type.path, [&key](QJsonObject &object) { object.remove(key); });
        EXPECT_EQ(failure(type.document, compact(changed)).toStdString(),
                  located(QStringLiteral("缺少键 \"%1\"").arg(key), QString::fromUtf8(type.where)).toStdString())
            << "without " << key.toStdString();
    }
}

TEST_P(FieldTableTest, AnEmptyObjectNamesTheFirstRequiredKey)
{
    const ObjectType &type = GetParam();
    // With all keys gone at once, the message reveals which one is checked first: an empty stamp
    // must report size, and an empty report must report started.
    const QJsonValue changed = edited(baseObject(type.document), type.path, [](QJsonObject &object) { object = {}; });
    EXPECT_EQ(failure(type.document, compact(changed)).toStdString(),
              located(QStringLiteral("缺少键 \"%1\"").arg(type.required.first()), QString::fromUtf8(type.where)).toStdString());
}

TEST_P(FieldTableTest, AnUnknownKeyIsIgnoredButARepeatInsideItFails)
{
    const ObjectType &type = GetParam();
    const QJsonValue changed = edited(baseObject(type.document), type.path, [](QJsonObject &object) {
        // The unknown value nests an object in an array, so the decoder has to look inside a value
        // it otherwise ignores and track the place down to [0].
        object.insert(QStringLiteral("未知"), QJsonArray{QJsonObject{{QStringLiteral("k"), 0}}});
    });
    const QByteArray text = compact(changed);
    EXPECT_EQ(failure(type.document, text), QString());

    QByteArray repeated = text;
    // The repeat is made in the text because a QJsonObject cannot hold the same key twice. The
    // match relies on the compact form, which has no spaces.
    repeated.replace(R"("未知":[{"k":0}])", R"("未知":[{"k":0,"k":1}])");
    // Stops if the replacement found nothing, as the document would then still be valid and the
    // next check would fail for a misleading reason.
    ASSERT_NE(repeated, text);
    const QString where = QString::fromUtf8(type.where);
    EXPECT_EQ(failure(type.document, repeated).toStdString(),
              located(QStringLiteral("键 \"k\" 重复出现"),
                      where.isEmpty() ? QStringLiteral("未知[0]") : where + QStringLiteral(".未知[0]"))
                  .toStdString());
}

INSTANTIATE_TEST_SUITE_P(ObjectTypes, FieldTableTest, ::testing::ValuesIn(objectTypes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FieldTableOrderTest, KeysInAnotherOrderThanWrittenDecodeTheSame)
{
    // QJsonObject writes its keys sorted, which puts every object's keys out of the written order.
    const AudioState state = everyType();
    const QByteArray sorted = compact(baseObject(Document::state));
    // Makes sure the order really changed; with identical bytes the decoding below would prove
    // nothing about order.
    ASSERT_NE(sorted, encodeState(state));
    QString error;
    const std::optional<AudioState> back = decodeState(sorted, &error);
    ASSERT_TRUE(back) << error.toStdString();
    // Compares the contents as well, where the tests above only look at whether decoding succeeds
    // and with what message.
    EXPECT_EQ(*back, state);
}

} // namespace
