// Where a file lands after a whole pass: the file-name keyword table first, and only where it finds
// nothing, the category codes, the words of the name and of the folders below the scanned one,
// with the report's note naming the word that decided.

#include "ScanFixture.h"

namespace {

struct PlaceCase {
    const char *label;
    const char *file;      // relative to the scanned folder
    const char *category;
    const char *note;
};

class CategoryWiring : public ScanFixture, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(CategoryWiring, PlacesTheFileAndSaysWhy)
{
    const PlaceCase &c = GetParam();
    categories = shippedCategories();
    ASSERT_EQ(categories.size(), 9);
    const QString file = path(QString::fromUtf8(c.file));
    ASSERT_TRUE(testwav::writeWav(file, 1));
    const ScanOutput output = pass();
    ASSERT_EQ(output.report.added, 1);
    const Sound *sound = soundAt(file);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->category, QString::fromUtf8(c.category));
    ASSERT_EQ(output.report.details.size(), 1);
    EXPECT_EQ(output.report.details[0].note, QString::fromUtf8(c.note));
    // The guess is remembered: the record holds it, so later passes do not guess again.
    EXPECT_EQ(output.records.value(file).baseCategory, QString::fromUtf8(c.category));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CategoryWiring,
    ::testing::Values(
        // The name table decides alone wherever it finds a keyword; its note is the category.
        PlaceCase{"tableWord", "lib/Footsteps_Gravel_01.wav", "拟音与动作", "拟音与动作"},
        PlaceCase{"tableOrder", "lib/Impact Whoosh 3.wav", "撞击与低频", "撞击与低频"},
        PlaceCase{"tableChinese", "lib/风声_夜晚.wav", "自然与环境", "自然与环境"},
        PlaceCase{"tableBeforeFolder", "notifications/rain-forest.wav", "自然与环境", "自然与环境"},
        // Beyond the table.
        PlaceCase{"camelCase", "lib/BigBoom.wav", "撞击与低频", "撞击与低频 · 按“Boom”归类"},
        PlaceCase{"digits", "lib/boom2.wav", "撞击与低频", "撞击与低频 · 按“boom”归类"},
        PlaceCase{"glued", "lib/bigimpact_01.wav", "撞击与低频", "撞击与低频 · 按“bigimpact”归类"},
        PlaceCase{"gluedToHan", "lib/雷whoosh.wav", "转场与掠过", "转场与掠过 · 按“雷whoosh”归类"},
        PlaceCase{"ucsCode", "UCS/WHSHSwsh_Fast Swish 01_B00M_CNMT.wav", "转场与掠过", "转场与掠过 · 按“WHSH”归类"},
        PlaceCase{"ucsCodeAlone", "UCS/IMPCT_Metal Crash_SNDD.wav", "撞击与低频", "撞击与低频 · 按“IMPCT”归类"},
        PlaceCase{"ucsCodeAfterTable", "UCS/IMPCT_Metal Hit_SNDD.wav", "撞击与低频", "撞击与低频"},
        PlaceCase{"searchWord", "Kenney/impactPunch_heavy_000.wav", "撞击与低频", "撞击与低频 · 按“impact”归类"},
        PlaceCase{"categoryTerm", "8bit/Retro_Blip_01.wav", "卡通与游戏", "卡通与游戏 · 按“Retro”归类"},
        PlaceCase{"folderWord", "UI Sounds/notifications/Positive.wav", "提示与数字",
                  "提示与数字 · 按“notifications”归类"},
        PlaceCase{"nearestFolder", "Ambience/Footsteps/Take 3.wav", "拟音与动作", "拟音与动作 · 按“Footsteps”归类"},
        PlaceCase{"chineseFolder", "音效库/雨声/01.wav", "自然与环境", "自然与环境 · 按“雨声”归类"},
        PlaceCase{"scannedFolderItselfSaysNothing", "Take 3.wav", "待试听", "待试听"},
        // Names the table leaves unsorted and nothing else places either.
        PlaceCase{"shortWordInside", "lib/Hitch.wav", "待试听", "待试听"},
        PlaceCase{"shortWordGlued", "lib/Rainforest.wav", "待试听", "待试听"},
        PlaceCase{"recorderName", "Zoom H5/ZOOM0001.WAV", "待试听", "待试听"},
        PlaceCase{"gameSound", "jsfxr/Pickup_Coin.wav", "待试听", "待试听"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(CategoryWiring, TheScannedFoldersOwnNameIsNoHint)
{
    // The folder the user chose is the source; only the folders below it place a file.
    categories = shippedCategories();
    ASSERT_TRUE(testwav::writeWav(path("Footsteps/Take 3.wav"), 1));
    const ScanOutput output = pass({path("Footsteps")});
    ASSERT_EQ(output.report.added, 1);
    EXPECT_EQ(soundAt(path("Footsteps/Take 3.wav"))->category, "待试听");
}

TEST_F(CategoryWiring, ARuleStillDecidesAndItsNoteIsTheRules)
{
    categories = shippedCategories();
    ScanRule byName;
    byName.category = QStringLiteral("卡通与游戏");
    byName.nameContains = QStringList{QStringLiteral("Positive")};
    byName.label = QStringLiteral("界面包");
    ScanRule byPrevious;
    byPrevious.category = QStringLiteral("氛围与声效设计");
    byPrevious.existingCategories = QStringList{QStringLiteral("撞击与低频")};
    setRules({byName, byPrevious});
    ASSERT_TRUE(testwav::writeWav(path("notifications/Positive.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("lib/BigBoom.wav"), 2));
    const ScanOutput output = pass();
    ASSERT_EQ(output.report.added, 2);
    EXPECT_EQ(output.report.details[0].note, "氛围与声效设计");
    EXPECT_EQ(output.report.details[1].note, "卡通与游戏 · 界面包");
    // The guess is the base a rule sees and the record keeps.
    EXPECT_EQ(output.records.value(path("lib/BigBoom.wav")).baseCategory, "撞击与低频");
    EXPECT_EQ(output.records.value(path("notifications/Positive.wav")).baseCategory, "提示与数字");
}

} // namespace
