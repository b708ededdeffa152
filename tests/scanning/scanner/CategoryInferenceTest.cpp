/*
 * Pins how AudioScanner::inferCategory() turns a file name into a category, using a scanner built
 * from an empty request and empty state. Each row may take categories out of the scanner's list,
 * which shows what the guess falls back on. Unlike a hint, the guess is a plain string, so a name
 * without a keyword still expects a category.
 */
#include "ScanFixture.h"

namespace {

struct InferenceCase {
    const char *label;
    const char *name;
    const char *expected;
    // Categories to leave out of the scanner's list; "*" leaves out all of them.
    std::vector<const char *> missing;
};

class CategoryInference : public ::testing::TestWithParam<InferenceCase> {};

TEST_P(CategoryInference, GuessesFromWords)
{
    const InferenceCase &c = GetParam();
    QList<Category> categories;
    bool none = false;
    for (const char *m : c.missing)
        none = none || QByteArray(m) == "*";
    // With "*" the list stays empty, and the scanner must still answer 待试听, even for "rain", which
    // has a keyword.
    if (!none) {
        // The order of this list matters: with 待试听 left out, an unmatched name expects the last
        // remaining entry, 卡通与游戏.
        for (Category category : [] {
                 QList<Category> list;
                 for (const char *name : {"拟音与动作", "自然与环境", "提示与数字", "撞击与低频", "上升与反转",
                                          "转场与掠过", "氛围与声效设计", "卡通与游戏", "待试听"})
                     list.append({QString::fromUtf8(name), QString()});
                 return list;
             }()) {
            bool drop = false;
            for (const char *m : c.missing)
                drop = drop || category.name == QString::fromUtf8(m);
            if (!drop)
                categories.append(category);
        }
    }
    AudioScanner scanner(ScanRequest{}, AudioState{}, categories, QString());
    EXPECT_EQ(scanner.inferCategory(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
}

// Words are split more coarsely here than for hints: "BigBoom" and "boom2" both stay unsorted.
// Leaving out a category skips its keyword row and the search goes on, so "Impact Whoosh 3"
// without 撞击与低频 falls to the Whoosh row, 转场与掠过.
INSTANTIATE_TEST_SUITE_P(
    Table, CategoryInference,
    ::testing::Values(
        InferenceCase{"UnderscoreSplits", "Footsteps_Gravel_01", "拟音与动作", {}},
        InferenceCase{"EarlierRowWins", "Impact Whoosh 3", "撞击与低频", {}},
        InferenceCase{"WholeWordsOnly", "Hitch", "待试听", {}},
        InferenceCase{"CamelCaseDoesNotSplit", "BigBoom", "待试听", {}},
        InferenceCase{"DigitsJoinWords", "boom2", "待试听", {}},
        InferenceCase{"HyphenSplits", "rain-forest", "自然与环境", {}},
        InferenceCase{"NoSplitInsideWord", "Rainforest", "待试听", {}},
        InferenceCase{"ChineseSubstring", "风声_夜晚", "自然与环境", {}},
        InferenceCase{"ChineseJoinsLatinWord", "脚步声footstep", "拟音与动作", {}},
        InferenceCase{"HanLettersJoinWhoosh", "雷whoosh", "待试听", {}},
        InferenceCase{"PrefixOfChineseKeyword", "提示_01", "待试听", {}},
        InferenceCase{"UpperCaseLowered", "WHOOSH_Fast", "转场与掠过", {}},
        InferenceCase{"NonBmpSymbolSeparates", "note🎵rain", "自然与环境", {}},
        InferenceCase{"NonBmpLetterJoins", "rain𠀀", "待试听", {}},
        InferenceCase{"MarkJoinsWord", "rain\xcc\x81", "待试听", {}},
        InferenceCase{"MissingCategorySkipsRow", "Impact Whoosh 3", "转场与掠过", {"撞击与低频"}},
        InferenceCase{"NoFallbackTakesLast", "Door Slam", "卡通与游戏", {"待试听"}},
        InferenceCase{"EmptyListFallback", "Door Slam", "待试听", {"*"}},
        InferenceCase{"EmptyListEvenOnMatch", "rain", "待试听", {"*"}}),
    [](const ::testing::TestParamInfo<InferenceCase> &info) { return std::string(info.param.label); });

} // namespace
