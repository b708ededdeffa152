/*
 * Tests files against classification rules, and turns the rule editor's text into rules and back.
 * A rule matches when every condition it sets holds, and a condition holds when one of its entries
 * does. Validation works in stages on one parsed document: syntax, an array of objects, unknown
 * keys, repeated keys, decoding, and last category names and blank words. The first problem ends
 * it with a message and no rules. Each stage up to decoding covers the whole array before the next
 * starts, so an unknown key in rule 3 is reported ahead of a repeated key in rule 1.
 */
#include "ScanRule.h"

#include "JsonDecoder.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "RuleCoding.h"

#include <QJsonArray>
#include <algorithm>
#include <string_view>

// The three rules together use every key a rule can have. Their category names, the one under
// "existingCategories" included, must be in the list given to `validateRules`, or the example is
// refused there.
const QString ScanRule::exampleJSON = QStringLiteral(
    "[\n"
    "  {\n"
    "    \"label\": \"镜头转场\",\n"
    "    \"extensions\": [\"wav\", \"aiff\"],\n"
    "    \"nameContains\": [\"whoosh\", \"掠过\"],\n"
    "    \"category\": \"转场与掠过\",\n"
    "    \"addTags\": [\"常用转场\"]\n"
    "  },\n"
    "  {\n"
    "    \"label\": \"自然录音\",\n"
    "    \"metadataContains\": [\"field recording\"],\n"
    "    \"category\": \"自然与环境\"\n"
    "  },\n"
    "  {\n"
    "    \"label\": \"拟音文件标签\",\n"
    "    \"finderTags\": [\"拟音\"],\n"
    "    \"existingCategories\": [\"待试听\"],\n"
    "    \"category\": \"拟音与动作\"\n"
    "  }\n"
    "]");

namespace {

// Keeps a text with its white space and line breaks removed from both ends.
QString trim(const QString &text)
{
    return text.trimmed();
}

// An empty list has to count as unset here: `std::any_of` over no entries is false, so testing it
// would keep the rule from matching any file.
bool conditionSet(const std::optional<QStringList> &list)
{
    return list && !list->isEmpty();
}

// Brings a rule's entry to the form of the `extension` argument of `matches`. " .WAV. " becomes
// ".wav.", `start` stops at 1 and `end` at 4, leaving "wav". Inner dots stay, and an entry of dots
// alone gives an empty text because `end` never passes `start`.
QString normalisedExtension(const QString &entry)
{
    QString text = trim(entry).toLower();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('.'))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char('.'))
        --end;
    return text.mid(start, end - start);
}

// Looks for the words anywhere in the text, whatever their case. Blank words are skipped because
// every text contains the empty one; a list of blanks alone therefore yields false.
bool containsAny(const QStringList &words, const QString &text)
{
    for (const QString &word : words) {
        const QString needle = trim(word);
        if (!needle.isEmpty() && text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Builds a message around a rule's number, counted from 1. The pieces are decoded as UTF-8 since
// they hold Chinese text.
QString numbered(const char *before, qsizetype position, const char *after)
{
    return QString::fromUtf8(before) + QString::number(position) + QString::fromUtf8(after);
}

} // namespace

bool ScanRule::matches(const QString &extension, const QString &name, const QString &metadata,
                       const QStringList &tags, const QString &previous) const
{
    if (conditionSet(extensions)) {
        const bool any = std::any_of(extensions->cbegin(), extensions->cend(), [&](const QString &entry) {
            // Only the entry is normalised, so a caller passing "WAV" or ".wav" would find no
            // match.
            return normalisedExtension(entry) == extension;
        });
        if (!any)
            return false;
    }
    if (conditionSet(nameContains) && !containsAny(*nameContains, name))
        return false;
    if (conditionSet(metadataContains) && !containsAny(*metadataContains, metadata))
        return false;
    if (conditionSet(finderTags)) {
        const bool any = std::any_of(finderTags->cbegin(), finderTags->cend(), [&](const QString &entry) {
            const QString wanted = trim(entry);
            // The file's own tags are compared as they are, untrimmed.
            return std::any_of(tags.cbegin(), tags.cend(), [&](const QString &tag) {
                // The whole tag has to be equal apart from case: "foley" matches "Foley" but not
                // "foley steps".
                return tag.compare(wanted, Qt::CaseInsensitive) == 0;
            });
        });
        if (!any)
            return false;
    }
    if (conditionSet(existingCategories)) {
        // Unlike tags and words, category names are compared with their case.
        const bool any = std::any_of(existingCategories->cbegin(), existingCategories->cend(),
                                     [&](const QString &entry) { return trim(entry) == previous; });
        if (!any)
            return false;
    }
    return true;
}

// Sets `rules` on success and otherwise only `message`. The text "[]" is valid and gives an empty
// list, which differs from the unset `rules` of a failure.
RuleValidation validateRules(const QString &text, const QStringList &categoryNames)
{
    RuleValidation outcome;
    JsonReader reader;
    if (!reader.parse(text.toUtf8(), &outcome.message))
        return outcome;

    simdjson::dom::array array;
    if (reader.root().get_array().get(array) != simdjson::SUCCESS) {
        outcome.message = QStringLiteral("请输入由规则对象组成的 JSON 数组。");
        return outcome;
    }
    for (const simdjson::dom::element entry : array) {
        if (!entry.is_object()) {
            outcome.message = QStringLiteral("请输入由规则对象组成的 JSON 数组。");
            return outcome;
        }
    }

    qsizetype position = 0;
    for (const simdjson::dom::element entry : array) {
        ++position;
        // Naming the smallest unknown key keeps the message independent of the order in which the
        // keys were typed: with "zoom" before "colour", it is "colour" that gets reported.
        std::optional<std::string_view> smallest;
        simdjson::dom::object object;
        if (entry.get_object().get(object) != simdjson::SUCCESS)
            continue;  // every entry was checked to be an object above
        for (const auto field : object) {
            const std::string_view key = field.key;
            if (isRuleKey(key))
                continue;
            // Byte order of UTF-8 is code-point order.
            if (!smallest || key < *smallest)
                smallest = key;
        }
        if (smallest) {
            outcome.message = numbered("第 ", position, " 条规则包含未知字段 ") + JsonDecoder::text(*smallest)
                + QStringLiteral("。");
            return outcome;
        }
    }

    // A key written twice would keep only one of its values without a word: refuse it by name.
    position = 0;
    for (const simdjson::dom::element entry : array) {
        ++position;
        simdjson::dom::object object;
        if (entry.get_object().get(object) != simdjson::SUCCESS)
            continue;
        if (const std::optional<std::string_view> key = JsonReader::repeatedKey(object)) {
            outcome.message = numbered("第 ", position, " 条规则包含重复字段 ") + JsonDecoder::text(*key)
                + QStringLiteral("。");
            return outcome;
        }
    }

    JsonDecoder decoder;
    const JsonPath root;
    QList<ScanRule> rules;
    rules.reserve(qsizetype(array.size()));
    // Counts from 0 for the decoder's path, whereas `position` above counts from 1 for the
    // messages.
    std::int64_t index = 0;
    for (const simdjson::dom::element entry : array) {
        ScanRule rule;
        if (!decodeRule(decoder, entry, root.element(index), &rule)) {
            outcome.message = decoder.error();
            return outcome;
        }
        rules.append(std::move(rule));
        ++index;
    }

    // Both checks are made on one rule before the next is looked at, so a blank word in rule 1 is
    // reported ahead of an unknown category in rule 2.
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const ScanRule &rule = rules.at(i);
        const qsizetype n = i + 1;
        // The name must be equal to a listed one as it stands; nothing is trimmed here.
        const auto known = [&](const QString &name) { return categoryNames.contains(name); };
        if (!known(rule.category)
            || (rule.existingCategories
                && !std::all_of(rule.existingCategories->cbegin(), rule.existingCategories->cend(), known))) {
            outcome.message = numbered("第 ", n, " 条规则的分类名称不在分类列表中。");
            return outcome;
        }
        // `label` and `category` are not among these lists, so a blank label passes. An empty list
        // passes too, having no entry to be blank.
        for (const auto *list : {&rule.extensions, &rule.nameContains, &rule.metadataContains, &rule.finderTags,
                                 &rule.existingCategories, &rule.addTags}) {
            if (*list && std::any_of((*list)->cbegin(), (*list)->cend(),
                                     [](const QString &entry) { return trim(entry).isEmpty(); })) {
                outcome.message = numbered("第 ", n, " 条规则含有空关键词。");
                return outcome;
            }
        }
    }
    outcome.rules = std::move(rules);
    return outcome;
}

QString renderRules(const QList<ScanRule> &rules)
{
    QJsonArray array;
    for (const ScanRule &rule : rules)
        array.append(ruleToJson(rule));
    const QByteArray text = JsonWriter::pretty(array, JsonWriter::Slashes::plain);
    // Even an empty array prints as brackets, so empty bytes can only stand for a failure.
    if (text.isEmpty())
        return QStringLiteral("[]");
    return QString::fromUtf8(text);
}
