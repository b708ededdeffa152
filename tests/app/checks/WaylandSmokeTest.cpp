// The smoke check through Qt's Wayland platform on a real compositor (weston, started by the
// test in the run's private runtime folder) instead of offscreen: the window at its three sizes,
// the drag item, the folder chooser and the clipboard. Headless, weston offers no seat and so no
// clipboard: the copy must say it failed rather than claim a path it never placed. Nested in a
// private X server, weston has a seat and the path reaches the clipboard.
#include "CheckExpectations.h"
#include "PrivateCompositor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

namespace {

using Backend = PrivateCompositor::Backend;

bool hasWaylandPlatform()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so"));
}

class WaylandSmoke : public ::testing::TestWithParam<Backend> {};

TEST_P(WaylandSmoke, SearchesSelectsCopiesLaysOutAndChoosesFolders)
{
    if (!hasWaylandPlatform())
        GTEST_SKIP() << "Qt's Wayland platform (qt6-wayland) is not installed";
    if (!PrivateCompositor::available(GetParam()))
        GTEST_SKIP() << "weston (and Xvfb when nested) is not installed";
    CheckRun run;
    ASSERT_TRUE(run.valid());
    PrivateCompositor compositor(run.path("runtime"), GetParam());
    QString error;
    if (!compositor.start(&error))
        GTEST_SKIP() << "weston did not start: " << error.toStdString();
    run.setEnvironment("QT_QPA_PLATFORM", "wayland");
    run.setEnvironment("WAYLAND_DISPLAY", compositor.socketName());
    // Qt 6.4's Wayland text input reads the seat without checking there is one: on a compositor
    // with text input but no seat, the first text field that draws its cursor (the folder
    // chooser's) crashes the program. Desktops always have a seat; here Qt's compose input
    // context stands in for the Wayland one.
    if (!PrivateCompositor::hasSeat(GetParam()))
        run.setEnvironment("QT_IM_MODULE", "compose");

    QDir(run.home()).mkpath("reports");
    const QString report = run.path("reports/smoke.json");
    ASSERT_RAN(run, (QStringList{"--smoke", report}));
    const QJsonObject result = CheckRun::readReport(report);
    ASSERT_FALSE(result.isEmpty()) << run.output().toStdString();
    EXPECT_EQ(result.value("platform").toString(), "wayland");
    expectSmokeReport(run, result, run.path("reports"));

    const QJsonObject clipboard = result.value("clipboard").toObject();
    const QString hint = clipboard.value("hint").toString();
    if (PrivateCompositor::hasSeat(GetParam())) {
        EXPECT_TRUE(clipboard.value("copied").toBool());
        EXPECT_TRUE(hint.startsWith("已复制  " QUORL_RESOURCE_DIR "/sounds/")) << hint.toStdString();
    } else {
        EXPECT_FALSE(clipboard.value("copied").toBool());
        EXPECT_EQ(hint.toStdString(), "无法复制路径：桌面没有提供剪贴板。");
    }
}

INSTANTIATE_TEST_SUITE_P(Weston, WaylandSmoke, ::testing::Values(Backend::Headless, Backend::NestedInX),
                         [](const ::testing::TestParamInfo<Backend> &info) {
                             return PrivateCompositor::backendName(info.param).toStdString();
                         });

} // namespace
