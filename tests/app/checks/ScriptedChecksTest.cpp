/*
 * Runs the real executable in its scripted check modes and judges it from outside, by its exit,
 * its JSON report and the files it leaves. Each test has its own CheckRun and so its own home, and
 * prepares the folders and sounds there before starting the process. ASSERT_RAN ends the test when
 * a run fails, as the report would then mean nothing. Screenshots and the panel check's library
 * land beside the report, so the report path also decides where the tests look for them.
 */
#include "CheckExpectations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

// Turns a JSON array into a string list. A value that is not an array gives an empty list, and an
// item that is not a string gives an empty string, so either shows up as a mismatch in the
// comparison.
QStringList strings(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

TEST(SmokeCheck, SearchesSelectsLaysOutAndFilters)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    QDir(run.home()).mkpath("reports");
    const QString report = run.path("reports/smoke.json");
    // The extra parentheses keep the commas inside the braces from splitting the list into several
    // macro arguments.
    ASSERT_RAN(run, (QStringList{"--smoke", report}));

    const QJsonObject result = CheckRun::readReport(report);
    // readReport returns an empty object for a missing or malformed file, so this one check covers
    // both, and the output printed with it helps to tell why.
    ASSERT_FALSE(result.isEmpty()) << run.output().toStdString();
    EXPECT_EQ(result.value("platform").toString(), "offscreen");
    expectSmokeReport(run, result, run.path("reports"));
    // The selected sound's path is on the clipboard, and the window says so.
    const QJsonObject clipboard = result.value("clipboard").toObject();
    EXPECT_TRUE(clipboard.value("copied").toBool());
    // The path's end is left open because the test does not fix which sound is selected; the start
    // shows that it comes from the shipped sounds.
    EXPECT_TRUE(clipboard.value("hint").toString().startsWith("已复制  " QUORL_RESOURCE_DIR "/sounds/"))
        << clipboard.value("hint").toString().toStdString();
}

TEST(SmokeCheck, LastArgumentIsTheReportPathEvenWhenItIsTheOption)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    QDir(run.home()).mkpath("work");
    // With no path after it, the option itself is the last argument and becomes a relative file
    // name. It is resolved against the working directory, so the report is work/--smoke and the
    // screenshots go into work as well.
    ASSERT_RAN(run, QStringList{"--smoke"}, run.path("work"));
    EXPECT_FALSE(CheckRun::readReport(run.path("work/--smoke")).isEmpty());
    EXPECT_TRUE(QFile::exists(run.path("work/wide-light.png")));
}

TEST(AppearanceCheck, FollowsLightDarkLightSystemAndKeepsTheBrowserState)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    const QString report = run.path("appearance.json");
    ASSERT_RAN(run, (QStringList{"--check-appearance", report}));

    const QJsonObject result = CheckRun::readReport(report);
    ASSERT_FALSE(result.isEmpty()) << run.output().toStdString();
    EXPECT_EQ(result.value("startupTheme").toString(), "light");
    EXPECT_EQ(result.value("windowTitle").toString(), "Quorl");
    EXPECT_TRUE(result.value("noProductionAppearanceOverride").toBool());
    EXPECT_TRUE(result.value("usesSystemDockTile").toBool());
    EXPECT_EQ(result.value("audioItems").toInt(), catalogItemCount());
    EXPECT_GT(result.value("searchMatches").toInt(), 0);
    EXPECT_TRUE(result.value("dragFileURL").toBool());
    // Whatever icons were found, the samples are whole RGBA points.
    for (const char *key : {"bundleIcon", "workspaceIcon", "runningIcon", "appKitArtwork"}) {
        SCOPED_TRACE(key);
        // A missing key would read as an empty array, whose size 0 also divides by 4, so the type
        // has to be checked first.
        ASSERT_TRUE(result.value(key).isArray());
        EXPECT_EQ(result.value(key).toArray().size() % 4, 0);
    }
    EXPECT_EQ(result.value("bundleIconValid").toBool(), !result.value("bundleIcon").toArray().isEmpty());
    // The shipped launcher entry names an icon that is among the resources.
    EXPECT_TRUE(result.value("bundleIconValid").toBool());
    // Four sampled points of four components each.
    EXPECT_EQ(result.value("bundleIcon").toArray().size(), 16);
    // A screenshot of the running window's icon lies beside the report.
    if (!result.value("runningIcon").toArray().isEmpty()) {
        // The running window may have no icon on this platform, so the picture is required only
        // when samples were reported.
        EXPECT_FALSE(QImage(run.path("appearance.png")).isNull());
    }

    // Light comes twice so that the way back from dark is tested too. The last step drops the
    // override, and the system scheme is light because no desktop portal answers in these runs.
    const QStringList requested{"NSAppearanceNameAqua", "NSAppearanceNameDarkAqua", "NSAppearanceNameAqua",
                                "System"};
    const QStringList themes{"light", "dark", "light", "light"};
    const QJsonArray steps = result.value("steps").toArray();
    ASSERT_EQ(steps.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject step = steps[i].toObject();
        EXPECT_EQ(step.value("requested").toString(), requested[i]);
        EXPECT_EQ(step.value("appTheme").toString(), themes[i]);
        EXPECT_EQ(step.value("windowTheme").toString(), themes[i]);
        // The theme is checked at three levels, as the application could switch while the window
        // or its drawn pixels stay behind.
        EXPECT_EQ(step.value("renderedTheme").toString(), themes[i]);
        EXPECT_TRUE(step.value("selectionAndSearchPreserved").toBool());
        EXPECT_TRUE(step.value("favoritesPreserved").toBool());
        EXPECT_TRUE(step.value("playingSameAudio").toBool());
        // Icons never change with the appearance; an icon that is missing compares as changed.
        EXPECT_EQ(step.value("appKitArtworkUnchanged").toBool(), !result.value("appKitArtwork").toArray().isEmpty());
        // Compared with the value at startup, not with true: what matters is that changing the
        // appearance leaves the result as it was.
        EXPECT_EQ(step.value("dockMatches").toBool(), result.value("startupDockMatches").toBool());
        // The samples taken in each step must equal the running icon's, number for number.
        EXPECT_EQ(step.value("dockSamples").toArray(), result.value("runningIcon").toArray());
    }
}

TEST(SelectionCheck, SelectedRowsAndSearchSelectionAreReadable)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    QDir(run.home()).mkpath("selection");
    const QString report = run.path("selection/selection.json");
    ASSERT_RAN(run, (QStringList{"--check-selection", report}));

    const QJsonObject result = CheckRun::readReport(report);
    ASSERT_FALSE(result.isEmpty()) << run.output().toStdString();
    EXPECT_TRUE(result.value("typedSearchWorks").toBool());

    struct Expected {
        const char *mode;
        int width;
        bool search;
    };
    // Listed in the order in which the check takes its captures. The search flag says that the
    // keyboard focus and a text selection are in the search field rather than in the list.
    const Expected expected[] = {{"light-focused", 1160, false},
                                 {"light-search", 1160, true},
                                 {"dark-focused", 1160, false},
                                 {"dark-search", 1160, true},
                                 {"dark-compact", 420, false}};
    const QJsonArray captures = result.value("appearances").toArray();
    ASSERT_EQ(captures.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].mode);
        const QJsonObject capture = captures[i].toObject();
        EXPECT_EQ(capture.value("mode").toString(), QString::fromLatin1(expected[i].mode));
        EXPECT_EQ(capture.value("width").toDouble(), expected[i].width);
        EXPECT_TRUE(capture.value("selectionPreserved").toBool());
        EXPECT_TRUE(capture.value("layerUnderText").toBool());
        // The selected row is emphasized only while the search field does not hold the selection,
        // so the flag is the reverse of search.
        EXPECT_EQ(capture.value("resultEmphasized").toBool(), !expected[i].search);
        const QJsonArray ratios = capture.value("resultTextRatios").toArray();
        // The loop below would pass without testing anything if no ratios had been measured.
        EXPECT_FALSE(ratios.isEmpty());
        for (const QJsonValue &ratio : ratios)
            EXPECT_GE(ratio.toDouble(), 4.5);
        if (expected[i].search) {
            // The whole typed search text counts as selected, six characters.
            EXPECT_EQ(capture.value("searchSelectedCharacters").toInt(), 6);
            EXPECT_GE(capture.value("searchRatio").toDouble(), 4.5);
            EXPECT_TRUE(capture.value("searchUsesPalette").toBool());
        } else {
            // Without a search selection the report must hold plain zeros and false, so a value
            // left from the capture before, as in dark-compact after dark-search, is caught.
            EXPECT_EQ(capture.value("searchSelectedCharacters").toInt(), 0);
            EXPECT_EQ(capture.value("searchRatio").toDouble(), 0.0);
            EXPECT_FALSE(capture.value("searchUsesPalette").toBool());
        }
        // The height is 690 in the compact capture too; only the width changes.
        expectScreenshot(run.path(QStringLiteral("selection/%1.png").arg(expected[i].mode)), expected[i].width, 690);
    }
    // Favourites were marked in memory only.
    EXPECT_FALSE(QFile::exists(run.path(".config/app.kelvarion.bramvault.conf")));
}

TEST(PanelCheck, ScansTheFolderIntoAnIsolatedLibrary)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    QDir home(run.home());
    home.mkpath("panel");
    // The nested folder shows that the scan descends: impact.wav is one of the three sounds
    // expected below.
    home.mkpath("incoming/deeper");
    // Each file has its own pitch and therefore its own content. With equal tones the count of
    // duplicates could not be relied on to be 0. The mixed Chinese and Latin name also takes a
    // non-ASCII path through the command line and the scan.
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/脚步 wood.wav"), 220));
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/whoosh.wav"), 440));
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/deeper/impact.wav"), 660));
    // A file that is not audio must be passed over silently: it counts neither as scanned nor as a
    // failure.
    QFile notAudio(run.path("incoming/readme.txt"));
    ASSERT_TRUE(notAudio.open(QIODevice::WriteOnly));
    notAudio.write("not a sound");
    notAudio.close();
    // The user's own Downloads hold a sound that the isolated run must not see.
    ASSERT_TRUE(CheckRun::writeWav(run.path("Downloads/mine.wav"), 880));

    const QString report = run.path("panel/panel.json");
    ASSERT_RAN(run, (QStringList{"--check-panel", report, run.path("incoming")}));

    const QJsonObject result = CheckRun::readReport(report);
    ASSERT_FALSE(result.isEmpty()) << run.output().toStdString();
    EXPECT_EQ(strings(result.value("dashboardTabs")), (QStringList{"扫描与监测", "分类规则"}));
    // One capture for each of the two tabs, checked as PNG files below.
    EXPECT_EQ(result.value("captures").toInt(), 2);
    EXPECT_EQ(result.value("startingCount").toInt(), catalogItemCount());
    EXPECT_EQ(result.value("scanned").toInt(), 3);
    EXPECT_EQ(result.value("added").toInt(), 3);
    EXPECT_EQ(result.value("failures").toInt(), 0);
    EXPECT_EQ(result.value("duplicates").toInt(), 0);
    EXPECT_TRUE(result.value("rowsUpdated").toBool());

    expectScreenshot(run.path("panel/scan-panel.png"), 715, 585);
    expectScreenshot(run.path("panel/rules-panel.png"), 715, 585);
    // The isolated library lies beside the report and holds the shipped sounds plus the three
    // added ones. Had mine.wav been picked up, the sum would be one higher.
    const QJsonObject isolated = CheckRun::readReport(run.path("panel/isolated-panel-state.json"));
    ASSERT_FALSE(isolated.isEmpty());
    EXPECT_EQ(isolated.value("items").toArray().size(), catalogItemCount() + 3);
    // The user's own library was never written.
    EXPECT_FALSE(QFile::exists(run.defaultStore()));
}

TEST(PanelCheck, LeavesAnExistingUserLibraryByteForByte)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    QDir home(run.home());
    home.mkpath("first");
    home.mkpath("second");
    home.mkpath("incoming");
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/one.wav"), 300));

    // Let an ordinary run of the application write the user's library first: a panel check on
    // the ordinary store would be wrong, so make one through the isolated store and copy it.
    ASSERT_RAN(run, (QStringList{"--check-panel", run.path("first/panel.json"), run.path("incoming")}));
    const QString seeded = run.path("first/isolated-panel-state.json");
    ASSERT_TRUE(QFile::exists(seeded));
    // QFile::copy does not create folders, so the library's parent has to exist first.
    home.mkpath(QFileInfo(run.defaultStore()).path());
    ASSERT_TRUE(QFile::copy(seeded, run.defaultStore()));
    QFile before(run.defaultStore());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes are read before the second run and compared after it, so even a rewrite with the
    // same content in another layout would fail.
    const QByteArray bytes = before.readAll();
    before.close();

    // A new sound gives the second run something to save, so a write to the wrong library would
    // show.
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/two.wav"), 500));
    ASSERT_RAN(run, (QStringList{"--check-panel", run.path("second/panel.json"), run.path("incoming")}));
    const QJsonObject result = CheckRun::readReport(run.path("second/panel.json"));
    // The user's library now holds the catalog and one.wav. Starting from the bare catalog count
    // shows that the run did not read it, and that the new report folder came with a fresh store.
    EXPECT_EQ(result.value("startingCount").toInt(), catalogItemCount());
    // Both one.wav and two.wav are new to that fresh store.
    EXPECT_EQ(result.value("added").toInt(), 2);

    QFile after(run.defaultStore());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

TEST(PanelCheck, WithOnlyAReportPathQuitsWithoutWriting)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    const QString report = run.path("panel.json");
    // Without a folder to scan the mode still exits with status 0 and prints no error, but leaves
    // neither report nor store.
    ASSERT_RAN(run, (QStringList{"--check-panel", report}));
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_FALSE(QFile::exists(run.path("isolated-panel-state.json")));
    EXPECT_FALSE(QFile::exists(run.defaultStore()));
}

TEST(PanelCheck, FolderWithoutAudioEndsWithNothingAdded)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    // A subfolder but no files, so the scan has something to descend into and still finds nothing.
    QDir(run.home()).mkpath("empty/sub");
    const QString report = run.path("empty-report.json");
    ASSERT_RAN(run, (QStringList{"--check-panel", report, run.path("empty")}));
    const QJsonObject result = CheckRun::readReport(report);
    ASSERT_FALSE(result.isEmpty()) << run.output().toStdString();
    EXPECT_EQ(result.value("scanned").toInt(), 0);
    EXPECT_EQ(result.value("added").toInt(), 0);
    // No sound was added, so no rows could change; the report and both captures are still made.
    EXPECT_FALSE(result.value("rowsUpdated").toBool());
    EXPECT_EQ(result.value("captures").toInt(), 2);
}

TEST(PanelCheck, ASecondRunStartsFromTheIsolatedStoreAndReportsItsOwnScan)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    QDir(run.home()).mkpath("panel");
    QDir(run.home()).mkpath("incoming");
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/first.wav"), 250));
    // Both runs use this path, and with it the same isolated store beside it. That shared store is
    // what carries first.wav over to the second run.
    const QString report = run.path("panel/panel.json");
    ASSERT_RAN(run, (QStringList{"--check-panel", report, run.path("incoming")}));
    EXPECT_EQ(CheckRun::readReport(report).value("added").toInt(), 1);

    // The store keeps the first run's report; the second run must wait for its own scan.
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/second.wav"), 350));
    ASSERT_RAN(run, (QStringList{"--check-panel", report, run.path("incoming")}));
    const QJsonObject result = CheckRun::readReport(report);
    // The count starts at the catalog plus first.wav. The second scan then sees both files but
    // adds only second.wav, so scanned is 2 and added is 1; the first run's report would have said
    // 1 and 1.
    EXPECT_EQ(result.value("startingCount").toInt(), catalogItemCount() + 1);
    EXPECT_EQ(result.value("scanned").toInt(), 2);
    EXPECT_EQ(result.value("added").toInt(), 1);
    EXPECT_TRUE(result.value("rowsUpdated").toBool());
}

TEST(PanelCheck, AnIsolatedStoreThatCannotBeSavedEndsWithoutReportAsAFailure)
{
    CheckRun run;
    ASSERT_TRUE(run.valid());
    // A folder in the store's place: the library can neither read nor replace it, so adding
    // the folder fails and no scan ever starts.
    QDir(run.home()).mkpath("blocked/isolated-panel-state.json");
    QDir(run.home()).mkpath("incoming");
    ASSERT_TRUE(CheckRun::writeWav(run.path("incoming/one.wav"), 250));
    const QString report = run.path("blocked/panel.json");
    // Called directly because ASSERT_RAN demands exit code 0, while this run has to end by itself
    // with code 1. A crash or a hang would fail here just as a false success would.
    ASSERT_TRUE(run.run(QStringList{"--check-panel", report, run.path("incoming")})) << run.output().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_EQ(run.errors().toStdString(), "");
    // No report may appear, so a caller cannot mistake the failed run for a finished one.
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_FALSE(QFile::exists(run.defaultStore()));
}

} // namespace
