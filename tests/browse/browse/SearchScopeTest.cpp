/*
 * Checks which sounds a search or a folder choice keeps, and which entries the source menu offers.
 * The tests share one small library whose sounds differ in what their facts hold: a folder, an
 * empty folder or none at all. kept turns a SoundFilter::Input into the ids that filter returns,
 * so the scope and folder tables can compare plain lists. Rewording one sound can therefore change
 * the expected result of several rows.
 */
#include "SoundFilter.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using SoundFilter::SearchScope;

// Two sets in one scan folder "音效库", one sound each; a download without facts; a catalog sound.
QList<Sound> library()
{
    Sound rain{"rain", "Positive 2", "/lib/音效库/雨声/近景/Positive 2.wav", "音效库", "自然与环境", {"雨"}, {}};
    // Only the file name of an alternate is searched: door_slam finds this sound, while its folder
    // 备份 finds nothing.
    rain.alternates = {"/备份/Door_Slam_03.wav"};
    rain.facts.folder = "雨声/近景";
    rain.facts.text = "KEYWORDS: rain, window\nDESCRIPTION: 木窗";
    Sound click{"click", "Positive 10", "/lib/音效库/UI/Positive 10.ogg", "音效库", "界面与提示", {}, {}};
    click.facts.folder = "UI";
    Sound top{"top", "Jump", "/lib/音效库/Jump.wav", "音效库", "拟音与动作", {}, {}};
    // An empty folder means the top of the scan folder and is not the same as an unset one.
    // Choosing folder "" keeps this sound, but it does not keep download, whose folder was never
    // set.
    top.facts.folder = "";
    Sound nearby{"nearby", "雨声近景 1", "/lib/音效库/雨声近景/1.wav", "音效库", "自然与环境", {}, {}};
    // Begins with the same characters as 雨声 without lying inside it, so a filter that compared
    // bare prefixes would wrongly keep this sound under 雨声.
    nearby.facts.folder = "雨声近景";
    Sound download{"download", "Rain take", "/home/u/下载/Rain take.wav", "下载", "自然与环境", {}, {}};
    Sound catalog{"catalog", "Whoosh 1", "/res/whoosh.wav", "Dunmere", "转场与掠过", {"短促"}, {}};
    return {rain, click, top, nearby, download, catalog};
}

struct ScopeCase {
    const char *name;
    QString query;
    QStringList namesAndTags;   // what each scope keeps, in library order
    QStringList allText;
};

class Scopes : public ::testing::TestWithParam<ScopeCase> {};

// Favourites and category terms are passed empty, so a match can come only from the sounds
// themselves. The ids keep the order in which filter returned them.
QStringList kept(const SoundFilter::Input &input)
{
    QStringList ids;
    for (const Sound &sound : SoundFilter::filter(library(), input, {}, {}))
        ids.append(sound.id);
    return ids;
}

TEST_P(Scopes, WholeTextAddsFolderAlternateFileNamesAndEmbeddedText)
{
    SoundFilter::Input input;
    input.query = GetParam().query;
    // The scope is still at its default here, which TitlesOfTheMenu pins as namesAndTags.
    EXPECT_EQ(kept(input), GetParam().namesAndTags) << "名称与标签";
    input.scope = SearchScope::allText;
    EXPECT_EQ(kept(input), GetParam().allText) << "全部文本";
}

// The words of a query may be found in different texts of one sound: for "rain 近景" the first is in
// the embedded text and the second in the folder. 雨声 shows the difference between the scopes,
// since nearby has it in its name but rain only in its folder.
INSTANTIATE_TEST_SUITE_P(
    Queries, Scopes,
    ::testing::Values(ScopeCase{"nameInBoth", "positive", {"rain", "click"}, {"rain", "click"}},
                      ScopeCase{"folderComponent", "雨声", {"nearby"}, {"rain", "nearby"}},
                      ScopeCase{"folderPath", "雨声/近", {}, {"rain"}},
                      ScopeCase{"folderOfAnother", "ui", {}, {"click"}},
                      ScopeCase{"alternateFileName", "door_slam", {}, {"rain"}},
                      ScopeCase{"alternateFolderIsNotSearched", "备份", {}, {}},
                      ScopeCase{"ownPathIsNotSearched", "lib", {}, {}},
                      ScopeCase{"embeddedText", "KEYWORDS", {}, {"rain"}},
                      ScopeCase{"embeddedTextAfterLineBreak", "木窗", {}, {"rain"}},
                      ScopeCase{"wordsFromDifferentTexts", "rain 近景", {}, {"rain"}},
                      ScopeCase{"tagStillCounts", "短促", {"catalog"}, {"catalog"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SearchScope, TitlesOfTheMenu)
{
    EXPECT_EQ(SoundFilter::scopeTitle(SearchScope::namesAndTags), "名称与标签");
    EXPECT_EQ(SoundFilter::scopeTitle(SearchScope::allText), "全部文本");
    EXPECT_EQ(SoundFilter::Input().scope, SearchScope::namesAndTags);
}

struct FolderCase {
    const char *name;
    std::optional<QString> source;
    QString folder;
    QStringList expected;
};

class FolderFilter : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderFilter, KeepsTheFolderAndEverythingBelowIt)
{
    SoundFilter::Input input;
    input.source = GetParam().source;
    input.folder = GetParam().folder;
    EXPECT_EQ(kept(input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFilter,
    ::testing::Values(FolderCase{"firstLevelHoldsItsSubfolders", "音效库", "雨声", {"rain"}},
                      FolderCase{"aFolderIsNotAPrefixOfAnother", "音效库", "雨声近景", {"nearby"}},
                      FolderCase{"deeperFolder", "音效库", "雨声/近景", {"rain"}},
                      FolderCase{"otherSource", "下载", "雨声", {}},
                      FolderCase{"topOfTheScanFolderHoldsEveryKnownFolder", "音效库", "", {"rain", "click", "top", "nearby"}},
                      FolderCase{"unknownFolderIsInNone", "下载", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FolderFilter, SourceMenuListsFirstLevelFoldersOfScanFolders)
{
    QList<Sound> items = library();
    // A second sound in a deeper folder of "雨声" adds no entry of its own.
    Sound deeper = items.at(0);
    deeper.id = "deeper";
    deeper.facts.folder = "雨声/远景/夜";
    items.append(deeper);
    // Field Recordings has no sounds and so gets no entry. Folders are cut to their first level,
    // so 雨声/近景 and 雨声/远景/夜 share one entry, and the empty folder of top adds none.
    const QList<SoundFilter::SourceEntry> entries = SoundFilter::sourceEntries(items, {"音效库", "Field Recordings"});
    const QList<SoundFilter::SourceEntry> expected{
        {"Dunmere", "Dunmere", std::nullopt},
        {"下载", "下载", std::nullopt},
        {"音效库", "音效库", std::nullopt},
        {"音效库 / UI", "音效库", "UI"},
        {"音效库 / 雨声", "音效库", "雨声"},
        {"音效库 / 雨声近景", "音效库", "雨声近景"},
    };
    EXPECT_EQ(entries, expected);

    // A source that is not a scan folder's name lists no folders, whatever its sounds say.
    QStringList titles;
    for (const auto &entry : SoundFilter::sourceEntries(items, {}))
        titles.append(entry.title);
    // Without scan folder names the menu shrinks to exactly the list that sources returns.
    EXPECT_EQ(titles, SoundFilter::sources(items));
}

} // namespace
