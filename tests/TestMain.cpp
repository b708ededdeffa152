#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef QUORL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

void setTestHome(const QString &home);

namespace {

// Says which cases were skipped and why, one line each ("quorl-skipped: Suite.Case: reason"), so
// that the run's summary can list them; and counts them, so that a run with skips never passes
// for a full pass.
class SkipReport : public ::testing::EmptyTestEventListener {
public:
    int skipped() const { return m_skipped; }

    void OnTestEnd(const ::testing::TestInfo &info) override
    {
        const ::testing::TestResult &result = *info.result();
        if (!result.Skipped())
            return;
        ++m_skipped;
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i) {
            const ::testing::TestPartResult &part = result.GetTestPartResult(i);
            if (part.skipped()) {
                reason = part.message();
                break;
            }
        }
        reason = reason.substr(0, reason.find('\n'));
        if (reason.empty())
            reason = "no reason given";
        std::printf("quorl-skipped: %s.%s: %s\n", info.test_suite_name(), info.name(), reason.c_str());
        std::fflush(stdout);
    }

private:
    int m_skipped = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Point every user folder into a temporary home before Qt reads the environment.
    QTemporaryDir home(QDir::tempPath() + "/quorl-test-home-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/.cache").constData(), 1);
    setenv("XDG_STATE_HOME", (root + "/.local/state").constData(), 1);
    // Sound and bus clients keep their runtime files here (libpulse would otherwise leave a
    // /tmp/pulse-* folder behind for every test program), and never reach the user's session.
    const QByteArray runtime = root + "/run";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    // No test meets the desktop it runs on: the session bus (the appearance portal, the file
    // chooser, the file manager) is a socket that is not there, and the sound server one named
    // only by the test that starts it. Tests that need a bus start their own (PrivateBus).
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/no-bus").constData(), 1);
    unsetenv("PULSE_SERVER");
    // Nor does a sound client start a server of its own in the private runtime folder.
    QFile clientConfig(QString::fromUtf8(runtime + "/client.conf"));
    if (clientConfig.open(QIODevice::WriteOnly))
        clientConfig.write("autospawn = no\n");
    clientConfig.close();
    setenv("PULSE_CLIENTCONFIG", (runtime + "/client.conf").constData(), 1);
    unsetenv("XDG_DOWNLOAD_DIR");
    // A desktop's scaling, font resolution, style and platform theme would change the sizes and
    // looks the window tests measure.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
                             "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME"})
        unsetenv(name);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QDir().mkpath(home.path() + "/Downloads");
    setTestHome(home.path());

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    auto *skips = new SkipReport;
    ::testing::UnitTest::GetInstance()->listeners().Append(skips);   // owned by GoogleTest
    const int status = RUN_ALL_TESTS();
    // A failure stays a failure; otherwise any skipped case makes the whole run a skip (ctest
    // knows this code through SKIP_RETURN_CODE), never a pass.
    if (status == 0 && skips->skipped() > 0)
        return QUORL_TEST_SKIP_CODE;
    return status;
}
