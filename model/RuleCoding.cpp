/*
 * Converts a ScanRule to and from JSON by walking two tables. ruleFields drives decodeRule() and
 * isRuleKey(); ruleLists drives both encoders, which handle label and category by hand. A new
 * optional list therefore needs an entry in each table, or it would be read but not written, or
 * the reverse.
 */
#include "RuleCoding.h"

#include "JsonFields.h"
#include "JsonWriter.h"

#include <QJsonArray>
#include <algorithm>
#include <utility>

namespace {

// decodeFields() uses an entry's position as its bit in the set of keys met. The array size must
// match the entries: a larger one would add an entry with an empty key and a null reader.
constexpr std::array<JsonField<ScanRule>, 8> ruleFields{
    optionalField<&ScanRule::label, &JsonDecoder::optionalString>("label"),
    requiredField<&ScanRule::category, &JsonDecoder::string>("category"),
    optionalField<&ScanRule::extensions, &JsonDecoder::optionalStringList>("extensions"),
    optionalField<&ScanRule::nameContains, &JsonDecoder::optionalStringList>("nameContains"),
    optionalField<&ScanRule::metadataContains, &JsonDecoder::optionalStringList>("metadataContains"),
    optionalField<&ScanRule::finderTags, &JsonDecoder::optionalStringList>("finderTags"),
    optionalField<&ScanRule::existingCategories, &JsonDecoder::optionalStringList>("existingCategories"),
    optionalField<&ScanRule::addTags, &JsonDecoder::optionalStringList>("addTags"),
};

// The optional lists, in the order they are written.
constexpr std::array<std::pair<std::string_view, std::optional<QStringList> ScanRule::*>, 6> ruleLists{{
    {"extensions", &ScanRule::extensions},
    {"nameContains", &ScanRule::nameContains},
    {"metadataContains", &ScanRule::metadataContains},
    {"finderTags", &ScanRule::finderTags},
    {"existingCategories", &ScanRule::existingCategories},
    {"addTags", &ScanRule::addTags},
}};

} // namespace

// A key absent from the object leaves its member of out as it was, and a failure can leave out
// partly filled.
bool decodeRule(JsonDecoder &d, simdjson::dom::element value, const JsonPath &at, ScanRule *out)
{
    return decodeFields(d, value, at, ruleFields, out);
}

bool isRuleKey(std::string_view key)
{
    return std::any_of(ruleFields.begin(), ruleFields.end(),
                       [key](const JsonField<ScanRule> &field) { return field.key == key; });
}

void encodeRule(JsonWriter &w, const ScanRule &rule)
{
    w.beginObject();
    if (rule.label) {
        w.key("label");
        w.value(*rule.label);
    }
    w.key("category");
    w.value(rule.category);
    for (const auto &[key, member] : ruleLists) {
        // Tests whether the list is present, not whether it has items: an empty list is written as
        // [].
        if (const std::optional<QStringList> &list = rule.*member) {
            w.key(key);
            w.value(*list);
        }
    }
    w.endObject();
}

// The order of insertion does not show in the result, because QJsonObject keeps its keys in an
// order of its own.
QJsonObject ruleToJson(const ScanRule &rule)
{
    QJsonObject object;
    if (rule.label)
        object.insert(QLatin1String("label"), *rule.label);
    object.insert(QLatin1String("category"), rule.category);
    for (const auto &[key, member] : ruleLists) {
        if (const std::optional<QStringList> &list = rule.*member)
            object.insert(QLatin1String(key.data(), qsizetype(key.size())), QJsonArray::fromStringList(*list));
    }
    return object;
}
