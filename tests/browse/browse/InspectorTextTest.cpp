/*
 * Checks the four texts shown for a selection: title, metadata line, hint and the hint's tool tip.
 * Each table row gives a selection, a path, an optional note and the state of the list; the test
 * builds one input from them, hands it to InspectorText::of and compares all four results. Without
 * a sound the title depends on the list, and a note takes over the hint whether or not a sound is
 * selected. A last test checks the home abbreviation alone.
 */
#include "InspectorText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using InspectorText::Note;

// Passed in with the input, so the expected texts don't depend on the account that runs the tests.
const QString home = QStringLiteral("/home/sd");
const QString inHome = QStringLiteral("/home/sd/音效/门.wav");
const QString elsewhere = QStringLiteral("/srv/lib/门.wav");

Sound door()
{
    Sound sound;
    sound.id = QStringLiteral("door");
    sound.name = QStringLiteral("木门 吱呀");
    sound.category = QStringLiteral("拟音与动作");
    sound.source = QStringLiteral("音效库");
    sound.path = inHome;
    sound.tags = {QStringLiteral("木门"), QStringLiteral("室内")};
    sound.facts.duration = 1.24;
    sound.facts.format = QStringLiteral("WAV");
    sound.facts.sampleRate = 48000;
    sound.facts.channels = 2;
    return sound;
}

// Spells out the values set in door(), so the two must change together: category, source, file
// facts, then tags. A duration of 1.24 reads 0:01.24, a rate of 48000 reads 48 kHz, and two
// channels read 立体声.
const QString doorMetadata = QStringLiteral("拟音与动作  ·  音效库  ·  0:01.24 · WAV · 48 kHz · 立体声  ·  木门  ·  室内");
const QString noSelectionTitle = QStringLiteral("选择一条音效试听");
const QString noSelectionMetadata = QStringLiteral("单击列表选中音效，再按空格播放。");
const QString noSelectionHint = QStringLiteral("可以从列表拖动原文件，也可在文件管理器中显示。");
const QString playbackFailed = QStringLiteral("无法试听此文件，可在文件管理器中显示后检查格式或位置。");
const QString deviceNote = QStringLiteral("所选输出设备“USB 声卡”未连接，试听改用系统默认设备。");
const QString clipError = QStringLiteral("无法导出片段：磁盘已满。");

struct TextsCase {
    const char *name;
    bool selected;
    // The hint follows this path and not the sound's own: selectedElsewhere expects the /srv/lib
    // path although door() keeps its path under home.
    QString path;
    std::optional<Note> note;
    InspectorText::ListState list;
    InspectorText::Texts expected;
};

// A failing case is named, not dumped.
void PrintTo(const TextsCase &c, std::ostream *os)
{
    *os << c.name;
}

class InspectorTexts : public ::testing::TestWithParam<TextsCase> {};

TEST_P(InspectorTexts, FollowSelectionNoteAndList)
{
    const TextsCase &c = GetParam();
    InspectorText::Input input;
    if (c.selected)
        input.sound = door();
    input.path = c.path;
    input.note = c.note;
    input.list = c.list;
    input.home = home;
    const InspectorText::Texts texts = InspectorText::of(input);
    EXPECT_EQ(texts.title, c.expected.title);
    EXPECT_EQ(texts.metadata, c.expected.metadata);
    EXPECT_EQ(texts.hint, c.expected.hint);
    EXPECT_EQ(texts.hintToolTip, c.expected.hintToolTip);
}

// The first figure is 0 for an empty library, the second when nothing is listed, the third without
// a query. So {10, 0, 2} is a fruitless search, while {10, 0, 0} keeps the usual title.
const InspectorText::ListState listed{10, 4, 0};

// Notes of the kinds playbackFailed and copyFailed bring no text and get a fixed message; the
// others bring the text to show. The tool tip repeats the hint for a failed playback, a missing
// output or a failed clip, but after copying, successful or not, it stays the full path.
INSTANTIATE_TEST_SUITE_P(
    Cases, InspectorTexts,
    ::testing::Values(
        TextsCase{"nothingSelected", false, {}, std::nullopt, listed,
                  {noSelectionTitle, noSelectionMetadata, noSelectionHint, {}}},
        TextsCase{"selectedInHome", true, inHome, std::nullopt, listed,
                  {"木门 吱呀", doorMetadata, "~/音效/门.wav", inHome}},
        TextsCase{"selectedElsewhere", true, elsewhere, std::nullopt, listed,
                  {"木门 吱呀", doorMetadata, elsewhere, elsewhere}},
        // A folder whose name only starts with the home folder's is not in it.
        TextsCase{"besideHome", true, "/home/sdx/门.wav", std::nullopt, listed,
                  {"木门 吱呀", doorMetadata, "/home/sdx/门.wav", "/home/sdx/门.wav"}},
        TextsCase{"emptyLibrary", false, {}, std::nullopt, {0, 0, 0},
                  {"用右上角的「音频管理」开始收录", noSelectionMetadata, noSelectionHint, {}}},
        TextsCase{"queryFoundNothing", false, {}, std::nullopt, {10, 0, 2},
                  {"试试更短的关键词或更换筛选", noSelectionMetadata, noSelectionHint, {}}},
        // A section or source with nothing in it, without a query, is no fruitless search.
        TextsCase{"emptyFilterWithoutQuery", false, {}, std::nullopt, {10, 0, 0},
                  {noSelectionTitle, noSelectionMetadata, noSelectionHint, {}}},
        TextsCase{"playbackFailed", true, inHome, Note{Note::Kind::playbackFailed, {}}, listed,
                  {"木门 吱呀", doorMetadata, playbackFailed, playbackFailed}},
        TextsCase{"outputMissing", true, inHome, Note{Note::Kind::outputMissing, deviceNote}, listed,
                  {"木门 吱呀", doorMetadata, deviceNote, deviceNote}},
        TextsCase{"clipFailed", true, inHome, Note{Note::Kind::clipFailed, clipError}, listed,
                  {"木门 吱呀", doorMetadata, clipError, clipError}},
        // A clip's export may fail after the user has moved on: the error is still told.
        TextsCase{"clipFailedWithNothingSelected", false, {}, Note{Note::Kind::clipFailed, clipError}, listed,
                  {noSelectionTitle, noSelectionMetadata, clipError, clipError}},
        TextsCase{"copied", true, inHome, Note{Note::Kind::copied, inHome}, listed,
                  {"木门 吱呀", doorMetadata, "已复制  " + inHome, inHome}},
        TextsCase{"copyFailed", true, inHome, Note{Note::Kind::copyFailed, {}}, listed,
                  {"木门 吱呀", doorMetadata, "无法复制路径：桌面没有提供剪贴板。", inHome}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(InspectorText, HomeItselfIsATilde)
{
    // The match must end at a separator or at the end of the path, which is why /home/sdx stays
    // whole in the table above. Every path starts with an empty string, so an empty home needs its
    // own check, or "/a" would turn into "~/a".
    EXPECT_EQ(InspectorText::abbreviatingHome(home, home), "~");
    EXPECT_EQ(InspectorText::abbreviatingHome(home + "/a", home), "~/a");
    // Without a home folder nothing is shortened.
    EXPECT_EQ(InspectorText::abbreviatingHome("/a", QString()), "/a");
}

} // namespace
