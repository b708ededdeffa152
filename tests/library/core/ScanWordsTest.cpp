/*
 * Holds ScanOutcome and ScanTrigger to their stored texts. Each known word is built once from its
 * kind and once from its text, and both ways must give the same value. Texts outside the tables,
 * and words that were never given one, fall to the kind Other and keep their text unchanged, so
 * reading and writing such a word loses nothing.
 */
#include "ScanWords.h"

#include <gtest/gtest.h>

namespace {

// The texts are what library.json and the reports hold: other tools and older versions read them.
struct WordCase {
    const char *name;
    // A plain int, because the two word types have separate Kind enums and share this struct.
    int kind;
    const char *text;
};

class OutcomeWordTest : public ::testing::TestWithParam<WordCase> {};
class TriggerWordTest : public ::testing::TestWithParam<WordCase> {};

// Casts the number back to the enum of the tested type, so one body serves both tables. The
// comparison at the end mixes a word built from text with one built from a kind, which have to be
// equal.
template <typename Word>
void expectBothWays(const WordCase &c)
{
    const auto kind = typename Word::Kind(c.kind);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(Word(kind).text(), text);
    EXPECT_EQ(Word(text).kind(), kind);
    EXPECT_TRUE(Word(text) == Word(kind));
}

TEST_P(OutcomeWordTest, KindAndTextMapBothWays) { expectBothWays<ScanOutcome>(GetParam()); }
TEST_P(TriggerWordTest, KindAndTextMapBothWays) { expectBothWays<ScanTrigger>(GetParam()); }

const auto caseName = [](const ::testing::TestParamInfo<WordCase> &info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Table, OutcomeWordTest,
                         ::testing::Values(WordCase{"Added", ScanOutcome::Added, "已收录"},
                                           WordCase{"Updated", ScanOutcome::Updated, "已更新"},
                                           WordCase{"Duplicate", ScanOutcome::Duplicate, "重复归并"},
                                           WordCase{"Failed", ScanOutcome::Failed, "失败"}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Table, TriggerWordTest,
                         ::testing::Values(WordCase{"Manual", ScanTrigger::Manual, "手动扫描"},
                                           WordCase{"FolderChoice", ScanTrigger::FolderChoice, "手动选择目录"},
                                           WordCase{"DownloadsStart", ScanTrigger::DownloadsStart, "下载目录初始化"},
                                           WordCase{"DownloadsCheck", ScanTrigger::DownloadsCheck, "下载目录检查"},
                                           WordCase{"Watch", ScanTrigger::Watch, "下载监测"}),
                         caseName);

struct OtherCase {
    const char *name;
    const char *text;
};

// Each text is given to both word types, so it must be missing from both tables.
class OtherWordTest : public ::testing::TestWithParam<OtherCase> {};

// A text the table lacks is kept as it was, and stands for no kind of the table.
TEST_P(OtherWordTest, KeepsItsText)
{
    const QString text = QString::fromUtf8(GetParam().text);
    const ScanOutcome outcome(text);
    EXPECT_EQ(outcome.kind(), ScanOutcome::Other);
    EXPECT_EQ(outcome.text(), text);
    EXPECT_FALSE(outcome == ScanOutcome::Failed);
    // Both sides have the kind Other here, so equality has to look at the texts as well.
    EXPECT_FALSE(outcome == ScanOutcome(QStringLiteral("人工复核 2")));
    const ScanTrigger trigger(text);
    EXPECT_EQ(trigger.kind(), ScanTrigger::Other);
    EXPECT_EQ(trigger.text(), text);
}

// Lookup takes the whole text as it stands: "失败 " with its trailing space is not Failed, and a
// text that merely begins with the word for Manual is not Manual.
INSTANTIATE_TEST_SUITE_P(Table, OtherWordTest,
                         ::testing::Values(OtherCase{"HandWritten", "人工复核"},
                                           OtherCase{"TrailingSpace", "失败 "},
                                           OtherCase{"OtherTable", "手动扫描 · 旧版"},
                                           OtherCase{"Latin", "failed"}),
                         [](const ::testing::TestParamInfo<OtherCase> &info) { return std::string(info.param.name); });

TEST(ScanWordTest, NeverGivenIsTheEmptyText)
{
    // A default word equals one built from an empty text, so the two need no separate handling.
    EXPECT_EQ(ScanOutcome().kind(), ScanOutcome::Other);
    EXPECT_EQ(ScanOutcome().text(), QString());
    EXPECT_TRUE(ScanOutcome() == ScanOutcome(QString()));
    EXPECT_EQ(ScanTrigger().text(), QString());
}

} // namespace
