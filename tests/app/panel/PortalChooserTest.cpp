// The folder chooser asks the desktop's own chooser through the XDG desktop portal (a fake one
// on a private bus here) and falls back to Qt's when there is none or it fails.
#include "AudioLibrary.h"
#include "LibraryPanel.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
// Serves twice: the fake is registered at this path, and the handle of each request is built below
// it.
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");

// The desktop's file chooser portal: OpenFile records what it was asked and answers on the
// request object with a prepared response.
class FakeChooserPortal : public QDBusVirtualObject {
public:
    // Returning false hands the message back to QtDBus as unhandled; true means a reply was sent
    // here. What was asked is recorded before failCall is looked at, so a refused call still shows
    // up in calls, title and options.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != chooserInterface
            || message.member() != QStringLiteral("OpenFile"))
            return false;
        ++calls;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 3)
            return connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("three arguments")));
        title = arguments[1].toString();
        // A nested a{sv} map arrives still marshalled inside the QVariant, so it has to be
        // unpacked through QDBusArgument before its keys can be read.
        options = qdbus_cast<QVariantMap>(arguments[2].value<QDBusArgument>());
        if (failCall)
            return connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no chooser")));
        // For a received message service() is the caller's unique bus name. The leading colon goes
        // and dots become underscores, as a D-Bus path allows neither: ":1.42" turns into "1_42".
        QString sender = message.service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        // With sender "1_42" and token "abc" the handle is
        // /org/freedesktop/portal/desktop/request/1_42/abc. The caller can work out the same path
        // from its own name and token, and so can listen there before the reply arrives.
        const QString handle = portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/')
                               + options.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        // The user answers after the call has returned.
        QDBusConnection bus = connection;
        // Code and uris are copied when the call comes in, so a test has to set them before it
        // opens the chooser; later changes don't reach an answer already queued.
        QTimer::singleShot(0, [bus, handle, code = responseCode, uris = responseUris]() mutable {
            QDBusMessage signal = QDBusMessage::createSignal(handle, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            QVariantMap results;
            results.insert(QStringLiteral("uris"), uris);
            // The code has to stay a uint so that the signal goes out with the signature ua{sv}.
            signal << code << results;
            bus.send(signal);
        });
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

    int calls = 0;
    QString title;
    QVariantMap options;
    bool failCall = false;
    // Sent as it stands in the Response; the folders are taken at 0, while 1 and 2 are the
    // refusals tried below.
    uint responseCode = 0;
    QStringList responseUris;
};

class PortalChooserTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but TearDown still runs, perhaps with library and
    // panel unset.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        downloads = dir.filePath(QStringLiteral("Downloads"));
        ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/Foley")));
        ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/Rain")));
        ASSERT_TRUE(bus.start()) << bus.daemonErrors().toStdString();
        Catalog seed;
        seed.categories = {{QStringLiteral("待试听"), {}}};
        library = std::make_unique<AudioLibrary>(seed, dir.filePath(QStringLiteral("library.json")), downloads);
        panel = std::make_unique<LibraryPanel>(*library);
        // Set before any test opens the chooser, so that its calls go to the private bus and not
        // to the session bus of whoever runs the tests.
        panel->setPortalBus(QDBusConnection::connectToBus(bus.address(), appName));
    }

    void TearDown() override
    {
        // Folders added by a test may still keep the library at work, so it is left to settle for
        // up to 30 s before it is destroyed.
        if (library)
            waitUntil([&] { return !library->busy(); }, 30000);
        // The panel was built on a reference to the library and goes first; both connections are
        // then closed while their bus still runs.
        panel.reset();
        library.reset();
        QDBusConnection::disconnectFromBus(appName);
        QDBusConnection::disconnectFromBus(portalName);
        bus.stop();
    }

    void standUpPortal()
    {
        // A connection of its own gives the portal a unique name apart from the app's, so calls
        // and signals really pass through the bus daemon.
        QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address(), portalName);
        ASSERT_TRUE(portalBus.isConnected());
        // The object is in place before the service name is claimed, so whoever finds the name
        // also finds the chooser. SingleNode covers this path alone; the request paths below it
        // only send signals and need no object.
        ASSERT_TRUE(portalBus.registerVirtualObject(portalPath, &portal, QDBusConnection::SingleNode));
        ASSERT_TRUE(portalBus.registerService(portalService));
    }

    const QString appName = QStringLiteral("quorl-test-app");
    const QString portalName = QStringLiteral("quorl-test-portal");
    QTemporaryDir dir;
    QString downloads;
    PrivateBus bus;
    FakeChooserPortal portal;
    std::unique_ptr<AudioLibrary> library;
    std::unique_ptr<LibraryPanel> panel;
};

TEST_F(PortalChooserTest, TheDesktopsChooserPicksSeveralFolders)
{
    standUpPortal();
    const QString foley = downloads + QStringLiteral("/Foley");
    const QString rain = downloads + QStringLiteral("/Rain");
    // The third address is no local file, so it must be dropped: three uris come back and two
    // folders are added.
    portal.responseUris = {QUrl::fromLocalFile(foley).toString(), QUrl::fromLocalFile(rain).toString(),
                           QStringLiteral("https://example.com/not-a-folder")};
    panel->showWindow();
    panel->chooseFolders();
    // The answer needs the event loop, which has not run since the click, so the request is
    // certain to be still open here.
    EXPECT_TRUE(panel->askingDesktopChooser());
    // A second click while the desktop's chooser is up asks nothing more.
    panel->chooseFolders();
    ASSERT_TRUE(waitUntil([&] { return library->state().settings.folders.size() == 2; }, 10000));
    EXPECT_EQ(library->state().settings.folders, (QStringList{foley, rain}));
    EXPECT_EQ(portal.calls, 1);
    EXPECT_EQ(panel->folderChooser(), nullptr);
    // Waited for separately, since the folders may show up in the library before the request is
    // marked as finished.
    EXPECT_TRUE(waitUntil([&] { return !panel->askingDesktopChooser(); }, 5000));

    EXPECT_EQ(portal.title, QStringLiteral("选择音频文件夹"));
    EXPECT_EQ(portal.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("扫描"));
    EXPECT_TRUE(portal.options.value(QStringLiteral("directory")).toBool());
    EXPECT_TRUE(portal.options.value(QStringLiteral("multiple")).toBool());
    // The path travels as bytes in the file system's encoding with a closing NUL; the comparison
    // includes that last byte, so leaving it out fails.
    EXPECT_EQ(portal.options.value(QStringLiteral("current_folder")).toByteArray(), QFile::encodeName(downloads) + '\0');
}

// What becomes of a request the desktop's chooser did not answer with folders.
struct Outcome {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char *name;
    bool portalOnBus;
    bool callFails;
    uint responseCode;
    bool qtChooserOpens;
};

class PortalChooserOutcome : public PortalChooserTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(PortalChooserOutcome, NothingIsAddedAndQtsChooserOnlyStandsIn)
{
    const Outcome outcome = GetParam();
    if (outcome.portalOnBus)
        standUpPortal();
    portal.failCall = outcome.callFails;
    portal.responseCode = outcome.responseCode;
    // A real folder is sent even with a refusal, so a panel that overlooked the response code
    // would add Foley and fail the state comparison below.
    portal.responseUris = {QUrl::fromLocalFile(downloads + QStringLiteral("/Foley")).toString()};
    const AudioState before = library->state();
    panel->showWindow();
    panel->chooseFolders();
    ASSERT_TRUE(waitUntil([&] { return !panel->askingDesktopChooser(); }, 10000));
    EXPECT_EQ(panel->folderChooser() != nullptr, outcome.qtChooserOpens);
    EXPECT_EQ(library->state(), before);
    if (outcome.qtChooserOpens) {
        // Once the desktop's chooser failed, the next click goes to Qt's at once.
        panel->folderChooser()->reject();
        // Compared rather than set to a fixed number: it is 0 with no portal on the bus and 1
        // where the portal was reached and failed.
        const int asked = portal.calls;
        panel->chooseFolders();
        // Checked without waiting, so Qt's chooser has to open within the click itself.
        EXPECT_NE(panel->folderChooser(), nullptr);
        EXPECT_EQ(portal.calls, asked);
        panel->folderChooser()->reject();
    }
}

// Code 1 is the user's own no, so no second chooser may open; code 2 is a failure and Qt's steps
// in. The 0 in the two middle rows is never sent, as no call gets as far as a Response there.
INSTANTIATE_TEST_SUITE_P(Portal, PortalChooserOutcome,
                         ::testing::Values(Outcome{"CancelledByTheUser", true, false, 1, false},
                                           Outcome{"NoPortalOnTheBus", false, false, 0, true},
                                           Outcome{"PortalWithoutAChooser", true, true, 0, true},
                                           Outcome{"ChooserFailed", true, false, 2, true}),
                         [](const ::testing::TestParamInfo<Outcome> &info) { return std::string(info.param.name); });

} // namespace
