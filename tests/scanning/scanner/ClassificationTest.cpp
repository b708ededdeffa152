/*
 * Exercises Classification::decide(), which combines the scan rules, what is already known about a
 * file and its Finder tags into a category, tags and a note. Each table row starts from a default
 * rule and a default first-seen file and changes just the fields it is about. The metadata is
 * handed over as a callback, so the test can also count how often a decision asks for it. No file
 * is touched; everything comes from the row.
 */
#include "Classification.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *word : list)
        out.append(QString::fromUtf8(word));
    return out;
}

// Without a setter the rule has a category and no conditions of its own; an empty std::function
// tests false, so it is never called.
ScanRule rule(const char *category, std::function<void(ScanRule &)> set = {})
{
    ScanRule r;
    r.category = QString::fromUtf8(category);
    if (set)
        set(r);
    return r;
}

// A file seen for the first time: no record, no sound, a guess from its name.
Classification::Input file(std::function<void(Classification::Input &)> set = {})
{
    Classification::Input input;
    input.extension = QStringLiteral("wav");
    input.name = QStringLiteral("Door Slam.wav");
    input.inferredCategory = QStringLiteral("待试听");
    if (set)
        set(input);
    return input;
}

// Filled by position in the table, so the order of the fields must not change: the two string
// lists are the full tags first and the derived ones second, and swapping them would still
// compile.
struct Expected {
    // The category before any rule is applied. It stays the remembered, own or inferred one even
    // when a rule picks another for the file.
    const char *base;
    const char *category;
    QStringList tags;
    QStringList derived;
    const char *note;
    // 0 where the decision can be made without metadata, 1 where a rule needs it.
    int metadataReads;
};

struct DecisionCase {
    const char *name;
    QList<ScanRule> rules;
    Classification::Input input;
    // What the callback returns if it is asked. Rows that expect no read may still fill it with
    // text that would match, so a needless read shows up in the count.
    const char *metadata;
    Expected expected;
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, FollowsTheRules)
{
    const DecisionCase &c = GetParam();
    int reads = 0;
    // The callback captures by reference, so the count is complete once decide() has returned.
    const Classification decided = Classification::decide(c.input, c.rules, [&] {
        ++reads;
        return QString::fromUtf8(c.metadata);
    });
    // The whole result is compared at once, so a wrong base or derived list fails a row even when
    // the category is right.
    Classification expected;
    expected.base = QString::fromUtf8(c.expected.base);
    expected.category = QString::fromUtf8(c.expected.category);
    expected.tags = c.expected.tags;
    expected.derivedTags = c.expected.derived;
    expected.note = QString::fromUtf8(c.expected.note);
    EXPECT_EQ(decided, expected) << "category " << decided.category.toStdString() << ", note "
                                 << decided.note.toStdString() << ", tags "
                                 << decided.tags.join(QLatin1Char(',')).toStdString() << ", derived "
                                 << decided.derivedTags.join(QLatin1Char(',')).toStdString();
    // Reading is lazy and happens at most once per decision. In MetadataReadOnceForSeveralRules
    // two rules test "studio" and fail, the third matches by name, and the count is still 1. An
    // empty metadataContains list is no condition, so that row matches with 0 reads.
    EXPECT_EQ(reads, c.expected.metadataReads);
}

// Matches the default name "Door Slam.wav", so the lower-case keyword also relies on the
// comparison ignoring case.
const auto door = [](ScanRule &r) { r.nameContains = words({"door"}); };
// The returned lambda keeps the bare pointer and is called later, so the label must outlive it;
// string literals do.
const auto labelled = [](const char *label) {
    return [label](ScanRule &r) {
        r.nameContains = words({"door"});
        r.label = QString::fromUtf8(label);
    };
};
// Has no other condition, so the rule cannot be settled without the metadata.
const auto fieldRecording = [](ScanRule &r) { r.metadataContains = words({"field recording"}); };
// Sets both sources to different values so that a row can tell which one wins: the remembered
// category comes before the file's own, and both come before the inferred one.
const auto remembered = [](Classification::Input &in) {
    in.rememberedCategory = QStringLiteral("记住");
    in.ownCategory = QStringLiteral("自己");
};

// The last row fixes the sort order of tags: by code point, not by UTF-16 unit. Its four-byte
// UTF-8 character must come after the three-byte one, while a plain QString comparison would put
// it first because its surrogates are smaller units.
INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        DecisionCase{"FirstMatchingRuleWins",
                     {rule("甲", labelled("一")), rule("乙", labelled("二"))},
                     file(),
                     "",
                     {"待试听", "甲", {}, {}, "甲 · 一", 0}},
        DecisionCase{"LaterRuleWhenEarlierFails",
                     {rule("甲", [](ScanRule &r) { r.extensions = words({"mp3"}); }), rule("乙", labelled("二"))},
                     file(),
                     "",
                     {"待试听", "乙", {}, {}, "乙 · 二", 0}},
        DecisionCase{"RuleWithoutLabelNotesCategoryOnly", {rule("甲", door)}, file(), "", {"待试听", "甲", {}, {}, "甲", 0}},
        DecisionCase{"NoRuleFallsBackToInferred",
                     {rule("甲", [](ScanRule &r) { r.nameContains = words({"rain"}); })},
                     file(),
                     "",
                     {"待试听", "待试听", {}, {}, "待试听", 0}},
        DecisionCase{"RememberedBaseBeforeOwnCategory", {}, file(remembered), "", {"记住", "记住", {}, {}, "记住", 0}},
        DecisionCase{"OwnCategoryWithoutRememberedBase",
                     {},
                     file([](Classification::Input &in) { in.ownCategory = QStringLiteral("自己"); }),
                     "",
                     {"自己", "自己", {}, {}, "自己", 0}},
        DecisionCase{"ExistingCategoriesTestsTheBase",
                     {rule("甲", [](ScanRule &r) { r.existingCategories = words({"自己"}); }),
                      rule("乙", [](ScanRule &r) { r.existingCategories = words({"记住"}); })},
                     file(remembered),
                     "",
                     {"记住", "乙", {}, {}, "乙", 0}},
        DecisionCase{"RuleNeedingMetadataMatches",
                     {rule("甲", fieldRecording)},
                     file(),
                     "Field Recording, 2019",
                     {"待试听", "甲", {}, {}, "甲", 1}},
        DecisionCase{"RuleNeedingMetadataMisses",
                     {rule("甲", fieldRecording)},
                     file(),
                     "studio",
                     {"待试听", "待试听", {}, {}, "待试听", 1}},
        DecisionCase{"MetadataUnreadWithoutRuleNeedingIt",
                     {rule("甲", [](ScanRule &r) { r.metadataContains = QStringList(); })},
                     file(),
                     "field recording",
                     {"待试听", "甲", {}, {}, "甲", 0}},
        DecisionCase{"MetadataUnreadWhenEarlierRuleDecides",
                     {rule("甲", door), rule("乙", fieldRecording)},
                     file(),
                     "field recording",
                     {"待试听", "甲", {}, {}, "甲", 0}},
        DecisionCase{"MetadataReadOnceForSeveralRules",
                     {rule("甲", fieldRecording), rule("乙", [](ScanRule &r) { r.metadataContains = words({"x"}); }),
                      rule("丙", door)},
                     file(),
                     "studio",
                     {"待试听", "丙", {}, {}, "丙", 1}},
        DecisionCase{"TagsMergedFromRuleAndFinder",
                     {rule("甲",
                           [](ScanRule &r) {
                               // The rule brings b and a, Finder brings c and a; the result is a,
                               // b, c, sorted and with a once. None was there before, so all three
                               // count as derived.
                               r.nameContains = words({"door"});
                               r.addTags = words({"b", "a"});
                           })},
                     file([](Classification::Input &in) { in.finderTags = words({"c", "a"}); }),
                     "",
                     {"待试听", "甲", words({"a", "b", "c"}), words({"a", "b", "c"}), "甲", 0}},
        DecisionCase{"AddTagsOfRuleThatFailedIgnored",
                     {rule("甲",
                           [](ScanRule &r) {
                               // The default file is a wav, so this rule fails and its tag x must
                               // not leak into the result; the Finder tag is taken without any
                               // rule.
                               r.extensions = words({"mp3"});
                               r.addTags = words({"x"});
                           })},
                     file([](Classification::Input &in) { in.finderTags = words({"拟音"}); }),
                     "",
                     {"待试听", "待试听", words({"拟音"}), words({"拟音"}), "待试听", 0}},
        DecisionCase{"PreviousResultKeepsHandTags",
                     {},
                     file([](Classification::Input &in) {
                         // Tags derived last time are taken off the file's own before new ones are
                         // added. 旧标签 was derived and nothing supplies it now, so it goes; 手加 was
                         // added by hand and stays.
                         in.ownCategory = QStringLiteral("自己");
                         in.ownTags = words({"手加", "旧标签"});
                         in.previousDerived = words({"旧标签"});
                     }),
                     "",
                     {"自己", "自己", words({"手加"}), {}, "自己", 0}},
        DecisionCase{"PreviousResultWithoutDerivedKeepsAll",
                     {},
                     file([](Classification::Input &in) {
                         // previousDerived is not set here, so there is nothing to take off: both
                         // tags are kept, sorted, and neither is reported as derived.
                         in.ownCategory = QStringLiteral("自己");
                         in.ownTags = words({"b", "a"});
                     }),
                     "",
                     {"自己", "自己", words({"a", "b"}), {}, "自己", 0}},
        DecisionCase{"KeptTagIsNotDerivedAgain",
                     {},
                     file([](Classification::Input &in) {
                         // The tag hand is the user's own, and Finder supplying it as well must
                         // not turn it into a derived one. Otherwise it would be lost as soon as
                         // Finder dropped it.
                         in.ownCategory = QStringLiteral("自己");
                         in.ownTags = words({"hand"});
                         in.previousDerived = QStringList();
                         in.finderTags = words({"new", "hand"});
                     }),
                     "",
                     {"自己", "自己", words({"hand", "new"}), words({"new"}), "自己", 0}},
        DecisionCase{"DerivedTagStaysWhileFinderStillHasIt",
                     {},
                     file([](Classification::Input &in) {
                         // Taken off as previously derived, then put back by Finder, so the tag
                         // stays and is still listed as derived. It can therefore disappear later,
                         // when Finder no longer has it.
                         in.ownCategory = QStringLiteral("自己");
                         in.ownTags = words({"拟音"});
                         in.previousDerived = words({"拟音"});
                         in.finderTags = words({"拟音"});
                     }),
                     "",
                     {"自己", "自己", words({"拟音"}), words({"拟音"}), "自己", 0}},
        DecisionCase{"TagsInCodePointOrder",
                     {},
                     file([](Classification::Input &in) { in.finderTags = words({"\xf0\x9f\x8e\xb5", "\xef\xbd\x81", "a"}); }),
                     "",
                     {"待试听", "待试听", words({"a", "\xef\xbd\x81", "\xf0\x9f\x8e\xb5"}),
                      words({"a", "\xef\xbd\x81", "\xf0\x9f\x8e\xb5"}), "待试听", 0}}),
    [](const ::testing::TestParamInfo<DecisionCase> &info) { return std::string(info.param.name); });

} // namespace
