#include "ScanFixture.h"

#include "PassControl.h"

#include <memory>

namespace {

// A pass asked to stop begins no further file on any of its threads (the walk, the read-ahead, a
// helper looking entries up) and hands back nothing, however many threads it reads with.
class StoppedPass : public ScanFixture, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int files = 200;

    void SetUp() override
    {
        // One large folder, so that a helper looks its far end up while the walk reads the near one.
        for (int i = 0; i < files; ++i)
            ASSERT_TRUE(testwav::writeWav(path(QStringLiteral("many/%1.wav").arg(i, 3, 10, QLatin1Char('0'))), i, 200));
    }

    std::unique_ptr<AudioScanner> scanner()
    {
        auto made = std::make_unique<AudioScanner>(ScanRequest{{dir.path()}, QStringLiteral("手动扫描"), false}, state,
                                                   categories, downloads);
        made->setWorkers(GetParam());
        made->setControl(control);
        return made;
    }

    const std::shared_ptr<PassControl> control = std::make_shared<PassControl>();
};

TEST_P(StoppedPass, AskedBeforeItRunsBeginsNoFile)
{
    control->requestStop();
    const std::unique_ptr<AudioScanner> pass = scanner();
    std::vector<qint64> progress;
    const ScanOutput output = pass->run([&](qint64 scanned) { progress.push_back(scanned); });
    EXPECT_TRUE(pass->stopped());
    EXPECT_EQ(control->filesBegun(), 0);
    EXPECT_EQ(control->filesBegunAtStop(), 0);
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(output.items.isEmpty());
    EXPECT_TRUE(output.records.isEmpty());
    EXPECT_EQ(output.report.scanned, 0);
}

TEST_P(StoppedPass, AskedMidwayEndsWithTheFilesInHand)
{
    const std::unique_ptr<AudioScanner> pass = scanner();
    // Asked on the pass's own thread when it reports its first 25 files.
    const ScanOutput output = pass->run([&](qint64) { control->requestStop(); });
    EXPECT_TRUE(pass->stopped());
    ASSERT_GE(control->filesBegunAtStop(), 25);
    EXPECT_LT(control->filesBegunAtStop(), 2 * files) << "the pass had ended before the stop";
    // Each helper may begin the one file it had checked for before the request; the pass's own
    // thread, which asked, begins none.
    EXPECT_LE(control->filesBegun() - control->filesBegunAtStop(), GetParam() - 1);
    EXPECT_TRUE(output.items.isEmpty());
    EXPECT_TRUE(output.records.isEmpty());
    EXPECT_TRUE(output.report.details.isEmpty());
}

TEST_P(StoppedPass, NotAskedFinishesAsBefore)
{
    const std::unique_ptr<AudioScanner> pass = scanner();
    const ScanOutput output = pass->run({});
    EXPECT_FALSE(pass->stopped());
    EXPECT_EQ(output.report.added, files);
    EXPECT_EQ(output.items.size(), files);
    EXPECT_GE(control->filesBegun(), files);
    EXPECT_EQ(control->filesBegunAtStop(), -1);
}

INSTANTIATE_TEST_SUITE_P(Workers, StoppedPass, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + "Threads";
                         });

} // namespace
