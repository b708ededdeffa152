/*
 * Takes scan rules through matching, validation of their JSON text and rendering back to text.
 * Matching cases edit one shared sample file or an empty rule, so each shows the effect of a
 * single condition. Validation cases go through validateRules, which yields either the rules or
 * one message, and they pin down which problem is reported when a text has several. The last tests
 * render rules and feed the result to validateRules again, so the two directions have to agree on
 * keys, absent fields and empty lists.
 */
#include "ScanRule.h"

#include <gtest/gtest.h>

namespace {

// Bundles the arguments of ScanRule::matches in the order RuleMatchTest passes them, so a case can
// change one value and keep the others.
struct File {
    QString extension;
    QString name;
    QString metadata;
    QStringList tags;
    QString previous;
};

struct MatchCase {
    const char *name;
    ScanRule rule;
    File file;
    bool matches;
};

// The callback edits the rule in place after the category is set, and a field it leaves alone
// stays unset and puts no condition on the file. The category "c" is no condition either: the
// noConditions case matches although the file's previous category is another one.
ScanRule ruleFor(std::function<void(ScanRule &)> set)
{
    ScanRule rule;
    rule.category = QStringLiteral("c");
    set(rule);
    return rule;
}

// Name and metadata mix upper and lower case, so the cases on ignored case really have something
// to fold. Changing a value here shifts the meaning of nearly the whole table below.
const File wav{QStringLiteral("wav"), QStringLiteral("big_WHOOSH_01.wav"), QStringLiteral("Field Recording, 2019"),
               {QStringLiteral("拟音")}, QStringLiteral("待试听")};

// Works on a copy, so an edit made for one case can't leak into the next.
File with(std::function<void(File &)> set)
{
    File file = wav;
    set(file);
    return file;
}

class RuleMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RuleMatchTest, Matches)
{
    const File &f = GetParam().file;
    EXPECT_EQ(GetParam().rule.matches(f.extension, f.name, f.metadata, f.tags, f.previous), GetParam().matches);
}

// Entries of one list are alternatives: " .WAV " or "mp3" accepts a wav file. An extension entry
// is trimmed, loses its outer dots and is compared without case, so " .WAV " becomes "wav", while
// ". wav" keeps its inner space and misses. An empty extension list sets no condition, but a blank
// name entry matches nothing. For Finder tags only the rule's entry is trimmed, not the file's
// tag, and a previous category is compared with case.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleMatchTest,
    ::testing::Values(
        MatchCase{"noConditions", ruleFor([](ScanRule &) {}), wav, true},
        MatchCase{"extensionUpperCase", ruleFor([](ScanRule &r) { r.extensions = QStringList{"WAV"}; }), wav, true},
        MatchCase{"extensionDotsAndSpaces",
                  ruleFor([](ScanRule &r) { r.extensions = QStringList{" .WAV ", "mp3"}; }), wav, true},
        MatchCase{"extensionTrailingDot", ruleFor([](ScanRule &r) { r.extensions = QStringList{"wav."}; }), wav, true},
        MatchCase{"extensionOther", ruleFor([](ScanRule &r) { r.extensions = QStringList{"aiff"}; }), wav, false},
        MatchCase{"extensionInnerSpace", ruleFor([](ScanRule &r) { r.extensions = QStringList{". wav"}; }), wav, false},
        MatchCase{"extensionsEmptyList", ruleFor([](ScanRule &r) { r.extensions = QStringList{}; }),
                  with([](File &f) { f.extension = QStringLiteral("flac"); }), true},
        MatchCase{"nameIgnoresCase", ruleFor([](ScanRule &r) { r.nameContains = QStringList{"Whoosh"}; }), wav, true},
        MatchCase{"nameTrimmed", ruleFor([](ScanRule &r) { r.nameContains = QStringList{"\n whoosh\t"}; }), wav, true},
        MatchCase{"nameMissing", ruleFor([](ScanRule &r) { r.nameContains = QStringList{"rain"}; }), wav, false},
        MatchCase{"nameBlankEntryNeverMatches", ruleFor([](ScanRule &r) { r.nameContains = QStringList{"  "}; }), wav,
                  false},
        MatchCase{"nameChinese", ruleFor([](ScanRule &r) { r.nameContains = QStringList{"掠过"}; }),
                  with([](File &f) { f.name = QStringLiteral("风声掠过.wav"); }), true},
        MatchCase{"metadataIgnoresCase",
                  ruleFor([](ScanRule &r) { r.metadataContains = QStringList{"field recording"}; }), wav, true},
        MatchCase{"metadataEmpty", ruleFor([](ScanRule &r) { r.metadataContains = QStringList{"field"}; }),
                  with([](File &f) { f.metadata.clear(); }), false},
        MatchCase{"finderTagTrimmedEntry", ruleFor([](ScanRule &r) { r.finderTags = QStringList{" 拟音 "}; }), wav,
                  true},
        MatchCase{"finderTagFileTagNotTrimmed", ruleFor([](ScanRule &r) { r.finderTags = QStringList{" 拟音 "}; }),
                  with([](File &f) { f.tags = {QStringLiteral("拟音 ")}; }), false},
        MatchCase{"finderTagIgnoresCase", ruleFor([](ScanRule &r) { r.finderTags = QStringList{"red"}; }),
                  with([](File &f) { f.tags = {QStringLiteral("Blue"), QStringLiteral("RED")}; }), true},
        MatchCase{"finderTagNoTags", ruleFor([](ScanRule &r) { r.finderTags = QStringList{"拟音"}; }),
                  with([](File &f) { f.tags.clear(); }), false},
        MatchCase{"existingCategory", ruleFor([](ScanRule &r) { r.existingCategories = QStringList{"待试听"}; }), wav,
                  true},
        MatchCase{"existingCategoryNoPrevious",
                  ruleFor([](ScanRule &r) { r.existingCategories = QStringList{"待试听"}; }),
                  with([](File &f) { f.previous.clear(); }), false},
        MatchCase{"existingCategoryCaseMatters", ruleFor([](ScanRule &r) { r.existingCategories = QStringList{"Ab"}; }),
                  with([](File &f) { f.previous = QStringLiteral("ab"); }), false},
        MatchCase{"allConditionsTogether", ruleFor([](ScanRule &r) {
                      // Different lists must hold together. Extension and name fit the sample
                      // here, but its previous category 待试听 is not 其他, and that one miss rejects
                      // the file.
                      r.extensions = QStringList{"wav"};
                      r.nameContains = QStringList{"whoosh"};
                      r.existingCategories = QStringList{"其他"};
                  }),
                  wav, false},
        MatchCase{"addTagsIsNoCondition", ruleFor([](ScanRule &r) { r.addTags = QStringList{"zzz"}; }), wav, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The category names validateRules accepts. They are compared whole: 转场 is only the start of the
// first name, so the unknownCategory case is refused.
const QStringList names{QStringLiteral("转场与掠过"), QStringLiteral("自然与环境"), QStringLiteral("拟音与动作"),
                        QStringLiteral("待试听")};

struct ValidationCase {
    const char *name;
    QString text;
    QString message;  // empty: the text must pass
};

class RuleValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// With several problems in a text, the order of the checks decides the message. Unknown keys are
// looked for in all rules first, then repeated keys in all rules, then the rules are decoded, and
// only then are categories and keywords checked rule by rule. A late rule with an unknown key
// therefore wins over an earlier rule with a bad category.
TEST_P(RuleValidationTest, ReportsTheFirstProblem)
{
    const RuleValidation outcome = validateRules(GetParam().text, names);
    if (GetParam().message.isEmpty()) {
        // The optional is tested, not the list inside it: the text [] gives no rules and still
        // passes.
        EXPECT_TRUE(outcome.rules) << outcome.message.toStdString();
    } else {
        EXPECT_FALSE(outcome.rules);
        EXPECT_EQ(outcome.message, GetParam().message);
    }
}

// Shared by a root that is an object and by an array element that is no object, so it names no
// rule number.
const QString notArray = QStringLiteral("请输入由规则对象组成的 JSON 数组。");

// Rule numbers in messages start at 1. Among several bad keys of one rule the smallest is named,
// with capitals sorting first: Category comes before labels although it is written after it. In
// categoryBeforeKeywords the blank extension of rule 1 is reported, not the unknown category of
// rule 2, because a rule is checked completely before the next one. A key counts as repeated even
// if both values are equal, but only within one rule.
INSTANTIATE_TEST_SUITE_P(
    Texts, RuleValidationTest,
    ::testing::Values(
        ValidationCase{"emptyArray", QStringLiteral("[]"), {}},
        ValidationCase{"object", QStringLiteral("{}"), notArray},
        ValidationCase{"arrayOfNumber", QStringLiteral("[1]"), notArray},
        ValidationCase{"secondNotObject", QStringLiteral(R"([{"category":"待试听"},[]])"), notArray},
        ValidationCase{"unknownKeysSmallestFirst",
                       QStringLiteral(R"([{"category":"待试听"},{"labels":"x","Category":"y","category":"待试听"}])"),
                       QStringLiteral("第 2 条规则包含未知字段 Category。")},
        ValidationCase{"unknownKeyBeforeDecoding",
                       QStringLiteral(R"([{"category":"待试听","colour":"red"},{"label":"no category"}])"),
                       QStringLiteral("第 1 条规则包含未知字段 colour。")},
        ValidationCase{"unknownKeyBeforeCategoryCheck",
                       QStringLiteral(R"([{"category":"nope"},{"category":"待试听","x":1}])"),
                       QStringLiteral("第 2 条规则包含未知字段 x。")},
        ValidationCase{"unknownCategory", QStringLiteral(R"([{"category":"待试听"},{"category":"转场"}])"),
                       QStringLiteral("第 2 条规则的分类名称不在分类列表中。")},
        ValidationCase{"categoryNotTrimmed", QStringLiteral(R"([{"category":" 待试听"}])"),
                       QStringLiteral("第 1 条规则的分类名称不在分类列表中。")},
        ValidationCase{"existingCategoryEmpty",
                       QStringLiteral(R"([{"category":"待试听","existingCategories":[""]}])"),
                       QStringLiteral("第 1 条规则的分类名称不在分类列表中。")},
        ValidationCase{"blankKeyword", QStringLiteral(R"([{"category":"待试听","nameContains":[" "]}])"),
                       QStringLiteral("第 1 条规则含有空关键词。")},
        ValidationCase{"blankAddTag", QStringLiteral(R"([{"category":"待试听","addTags":["ok","\n"]}])"),
                       QStringLiteral("第 1 条规则含有空关键词。")},
        ValidationCase{"categoryBeforeKeywords",
                       QStringLiteral(R"([{"category":"待试听","extensions":[""]},{"category":"x"}])"),
                       QStringLiteral("第 1 条规则含有空关键词。")},
        ValidationCase{"nullListsAreAbsent",
                       QStringLiteral(R"([{"category":"待试听","label":null,"extensions":null,"addTags":[]}])"), {}},
        ValidationCase{"labelNotValidated", QStringLiteral(R"([{"category":"待试听","label":""}])"), {}},
        ValidationCase{"example", ScanRule::exampleJSON, {}},
        ValidationCase{"repeatedCategory",
                       QStringLiteral(R"([{"category":"待试听"},{"category":"待试听","category":"转场与掠过"}])"),
                       QStringLiteral("第 2 条规则包含重复字段 category。")},
        ValidationCase{"repeatedListWithTheSameValue",
                       QStringLiteral(R"([{"category":"待试听","addTags":["a"],"addTags":["a"]}])"),
                       QStringLiteral("第 1 条规则包含重复字段 addTags。")},
        ValidationCase{"repeatedKeysSmallestFirst",
                       QStringLiteral(R"([{"label":"a","nameContains":["x"],"category":"待试听",)"
                                      R"("nameContains":[],"label":"b"}])"),
                       QStringLiteral("第 1 条规则包含重复字段 label。")},
        ValidationCase{"repeatedKeyAfterUnknownKeys",
                       QStringLiteral(R"([{"category":"待试听","category":"待试听"},{"category":"待试听","x":1}])"),
                       QStringLiteral("第 2 条规则包含未知字段 x。")},
        ValidationCase{"repeatedKeyBeforeDecoding",
                       QStringLiteral(R"([{"category":"待试听","label":1,"label":"x"}])"),
                       QStringLiteral("第 1 条规则包含重复字段 label。")},
        ValidationCase{"repeatedKeyBeforeCategoryCheck",
                       QStringLiteral(R"([{"category":"nope"},{"category":"待试听","finderTags":[],"finderTags":[]}])"),
                       QStringLiteral("第 2 条规则包含重复字段 finderTags。")},
        ValidationCase{"sameKeyInTwoRulesIsFine",
                       QStringLiteral(R"([{"category":"待试听","label":"a"},{"category":"待试听","label":"a"}])"), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// For texts with well-formed JSON and known keys but a value of the wrong kind. Only the offending
// key is given, because the wording around it belongs to the decoder.
struct DecoderFailureCase {
    const char *name;
    QString text;
    const char *key;
};

class RuleDecoderFailureTest : public ::testing::TestWithParam<DecoderFailureCase> {};

TEST_P(RuleDecoderFailureTest, PassesOnTheDecoderMessageNamingTheKey)
{
    const RuleValidation outcome = validateRules(GetParam().text, names);
    EXPECT_FALSE(outcome.rules);
    // The key is looked for with its quotes, so a longer word that merely contains it doesn't
    // satisfy the check.
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("\"%1\"").arg(QLatin1String(GetParam().key))))
        << outcome.message.toStdString();
}

// A null category fails just like a missing one, since the category is required. A null label or
// list is accepted as absent, as nullListsAreAbsent shows. Values are not converted: the number 3
// is no label, and the string "wav" is no list of one entry.
INSTANTIATE_TEST_SUITE_P(
    Texts, RuleDecoderFailureTest,
    ::testing::Values(DecoderFailureCase{"missingCategory", QStringLiteral(R"([{"label":"x"}])"), "category"},
                      DecoderFailureCase{"categoryNull", QStringLiteral(R"([{"category":null}])"), "category"},
                      DecoderFailureCase{"listOfNumbers", QStringLiteral(R"([{"category":"待试听","finderTags":[1]}])"),
                                         "finderTags"},
                      DecoderFailureCase{"listAsString",
                                         QStringLiteral(R"([{"category":"待试听","extensions":"wav"}])"), "extensions"},
                      DecoderFailureCase{"labelNumber", QStringLiteral(R"([{"category":"待试听","label":3}])"),
                                         "label"}),
    [](const auto &info) { return std::string(info.param.name); });

// Bare values such as 1 or "x" are reported as format errors, unlike an object root, which parses
// and gets the notArray message. In [{},] the trailing comma fails the parse before the empty
// object could be missed for its category. An empty text is a format error too, not an empty list
// of rules.
TEST(RuleValidationTest, ParserFailuresPassOnTheParserMessage)
{
    for (const QString &text : {QStringLiteral("["), QStringLiteral("1"), QStringLiteral("\"x\""),
                                QStringLiteral("[{},]"), QString()}) {
        const RuleValidation outcome = validateRules(text, names);
        EXPECT_FALSE(outcome.rules);
        // Only the opening words are fixed, as what follows them comes from the parser.
        EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("JSON 格式错误"))) << outcome.message.toStdString();
    }
}

TEST(RuleValidationTest, ExampleYieldsThreeRulesInOrder)
{
    const RuleValidation outcome = validateRules(ScanRule::exampleJSON, names);
    ASSERT_TRUE(outcome.rules);
    // Stops the test on a wrong count, because the at() calls below need indexes 0 to 2 to exist.
    ASSERT_EQ(outcome.rules->size(), 3);
    EXPECT_EQ(outcome.rules->at(0).label, QStringLiteral("镜头转场"));
    EXPECT_EQ(outcome.rules->at(0).extensions, (QStringList{QStringLiteral("wav"), QStringLiteral("aiff")}));
    EXPECT_EQ(outcome.rules->at(2).existingCategories, QStringList{QStringLiteral("待试听")});
    // Without its categories the example fails on the first rule.
    EXPECT_EQ(validateRules(ScanRule::exampleJSON, {}).message, QStringLiteral("第 1 条规则的分类名称不在分类列表中。"));
}

// Validation looks at entries but doesn't rewrite them. " Whoosh " keeps its spaces here and is
// trimmed only when matches uses it, so the user's text survives a later rendering.
TEST(RuleValidationTest, KeepsEntriesAsWritten)
{
    const RuleValidation outcome =
        validateRules(QStringLiteral(R"([{"category":"待试听","nameContains":[" Whoosh "],"extensions":[]}])"), names);
    ASSERT_TRUE(outcome.rules);
    EXPECT_EQ(outcome.rules->at(0).nameContains, QStringList{QStringLiteral(" Whoosh ")});
    // An empty list that was given stays set, apart from one that was never given; the renderer
    // writes a key for the first only.
    EXPECT_EQ(outcome.rules->at(0).extensions, QStringList{});
    EXPECT_FALSE(outcome.rules->at(0).label);
}

TEST(ScanRuleTest, ExampleIsTheTwentyLineText)
{
    const QString &text = ScanRule::exampleJSON;
    // 19 line breaks and none at the end make 20 lines. The indexes below start at 0, so 3 and 14
    // are the fourth and fifteenth lines.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 19);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(text.split(QLatin1Char('\n')).at(3), QStringLiteral("    \"extensions\": [\"wav\", \"aiff\"],"));
    EXPECT_EQ(text.split(QLatin1Char('\n')).at(14), QStringLiteral("    \"label\": \"拟音文件标签\","));
}

// Fields are set out of order on purpose of the check: label comes first here but is written after
// extensions, because keys are sorted. List entries are not sorted, so wav stays before aif. The
// slash in a/b gets no backslash, unlike the paths in the library's own JSON.
TEST(RenderRulesTest, SortsKeysIndentsAndKeepsSlashes)
{
    ScanRule first;
    first.label = QStringLiteral("a/b");
    first.category = QStringLiteral("待试听");
    first.nameContains = QStringList{QStringLiteral("x")};
    // Set but empty, which is written as [] on one line. The second rule never sets it and shows
    // no such key.
    first.addTags = QStringList{};
    first.extensions = QStringList{QStringLiteral("wav"), QStringLiteral("aif")};
    ScanRule second;
    second.category = QStringLiteral("c");
    const QString expected = QStringLiteral(
        "[\n"
        "  {\n"
        "    \"addTags\": [],\n"
        "    \"category\": \"待试听\",\n"
        "    \"extensions\": [\n"
        "      \"wav\",\n"
        "      \"aif\"\n"
        "    ],\n"
        "    \"label\": \"a/b\",\n"
        "    \"nameContains\": [\n"
        "      \"x\"\n"
        "    ]\n"
        "  },\n"
        "  {\n"
        "    \"category\": \"c\"\n"
        "  }\n"
        "]");
    EXPECT_EQ(renderRules({first, second}), expected);
    EXPECT_EQ(renderRules({}), QStringLiteral("[]"));
}

// Compares rules rather than texts. The example keeps short lists on one line while renderRules
// gives every entry its own line, so the texts differ although the rules are equal.
TEST(RenderRulesTest, RenderedTextValidatesBackToTheSameRules)
{
    const RuleValidation example = validateRules(ScanRule::exampleJSON, names);
    ASSERT_TRUE(example.rules);
    // The category names are needed again, since rendered text gets the same checks as typed text.
    const RuleValidation again = validateRules(renderRules(*example.rules), names);
    ASSERT_TRUE(again.rules) << again.message.toStdString();
    EXPECT_EQ(*again.rules, *example.rules);
}

} // namespace
