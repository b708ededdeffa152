/*
 * Checks categoryHint() directly, without running a scan: which category a file name and its
 * folder path lead to, and which word decided it. Rows of one table feed a single parameterised
 * test, which looks the name and folder up in the shipped categories and compares both halves of
 * the answer. A row with an empty category demands no hint at all, rather than a hint that names a
 * fallback.
 */
#include "CategoryHints.h"
#include "ScanFixture.h"

#include <gtest/gtest.h>

namespace {

struct HintCase {
    const char *label;
    const char *name;
    const char *folder;
    const char *category;  // "" for no hint
    // Spelled as it stands in the input, case and plural kept: "BigBoom" expects "Boom",
    // "Beeps_Short" expects "Beeps". For a code it is the code alone, so "WHSHSwsh" expects
    // "WHSH".
    const char *word;
    const char *missing = nullptr;  // a category left out of the list
};

class CategoryHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(CategoryHints, FindsTheWordThatSaysWhereASoundBelongs)
{
    const HintCase c = GetParam();
    QList<Category> categories = shippedCategories();
    ASSERT_EQ(categories.size(), 9);
    // Removal goes by exact name, so a misspelt one would remove nothing and the row would quietly
    // run against the full list.
    if (c.missing)
        categories.removeIf([&](const Category &category) { return category.name == QString::fromUtf8(c.missing); });
    const std::optional<CategoryHint> hint =
        categoryHint(QString::fromUtf8(c.name), QString::fromUtf8(c.folder), categories);
    // Returns here because there is no hint to dereference below; the message, too, looks inside
    // the hint only when there is one.
    if (QByteArray(c.category).isEmpty()) {
        EXPECT_FALSE(hint) << (hint ? (hint->category + QStringLiteral(" from ") + hint->word).toStdString() : std::string());
        return;
    }
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->category, QString::fromUtf8(c.category));
    EXPECT_EQ(hint->word, QString::fromUtf8(c.word));
}

// Labels become test names, so they must be unique and made of letters, digits or underscores.
// Position in the name does not settle a tie: "WhooshImpact" expects "Impact", the earlier keyword
// row, although "Whoosh" is written first.
INSTANTIATE_TEST_SUITE_P(
    Table, CategoryHints,
    ::testing::Values(
        // Category codes at the start of the name.
        HintCase{"CodeWithSubcategory", "WHSHSwsh_Fast Pass_ACME_01", "", "转场与掠过", "WHSH"},
        HintCase{"CodeAlone", "UI_Click_03", "", "提示与数字", "UI"},
        HintCase{"CodeOfFoley", "FOLYCloth_Jacket Rustle", "", "拟音与动作", "FOLY"},
        HintCase{"CodeOfAmbience", "AMBForst_Morning", "", "自然与环境", "AMB"},
        HintCase{"CodeOfImpacts", "IMPCTMetal_Big", "", "撞击与低频", "IMPCT"},
        HintCase{"CodeOfCartoons", "CARTBoing_Spring", "", "卡通与游戏", "CART"},
        HintCase{"CodesAreCapitals", "Ambulance_Siren", "", "", ""},
        HintCase{"CodeMustEndItsPart", "UIX_Panel", "", "", ""},
        // Words of the name.
        HintCase{"CamelCaseSplits", "BigBoom", "", "撞击与低频", "Boom"},
        HintCase{"DigitsSplit", "boom2", "", "撞击与低频", "boom"},
        HintCase{"LongKeywordGlued", "bigimpact", "", "撞击与低频", "bigimpact"},
        HintCase{"HanJoinsButLongKeywordFound", "雷whoosh", "", "转场与掠过", "雷whoosh"},
        HintCase{"ShortKeywordWholeOnly", "Hitch", "", "", ""},
        HintCase{"ShortKeywordNotInside", "train_station", "", "", ""},
        HintCase{"Plural", "Beeps_Short", "", "提示与数字", "Beeps"},
        HintCase{"EarlierRowFirst", "WhooshImpact", "", "撞击与低频", "Impact"},
        HintCase{"SearchWordsOfCategories", "Punch_Heavy", "", "撞击与低频", "Punch"},
        HintCase{"ChineseSearchWord", "天气_01", "", "自然与环境", "天气"},
        HintCase{"FallbackNeverAnswers", "unsorted_take", "", "", ""},
        HintCase{"MissingCategoryIsSkipped", "BigBoom", "", "", "", "撞击与低频"},
        // Words of the folders, the nearest first.
        HintCase{"FolderWord", "Positive", "Sounds/notifications", "提示与数字", "notifications"},
        HintCase{"NearestFolderFirst", "Take 3", "Ambience/Footsteps", "拟音与动作", "Footsteps"},
        HintCase{"ChineseFolder", "01", "音效库/雨声", "自然与环境", "雨声"},
        HintCase{"NameBeforeFolder", "Door Whoosh", "Rain", "转场与掠过", "Whoosh"},
        HintCase{"NothingSaysAnything", "Take 3", "Session 2/Day", "", ""},
        // Words every sound library uses for itself place nothing, even where a search word holds them.
        HintCase{"GenericFolderWordsSkipped", "sfx_coin_double1", "Retro Video Game SFX/General Sounds/Coins", "卡通与游戏",
                 "Game"},
        HintCase{"GenericWordGluedSkipped", "264981__renatalmar__sfx-magic", "Downloads/freesound", "", ""},
        HintCase{"RestOfAPhraseStillCounts", "DESIGN_Tension", "", "氛围与声效设计", "DESIGN"}),
    [](const ::testing::TestParamInfo<HintCase> &info) { return std::string(info.param.label); });

} // namespace
