/*
 * Checks that an open browser window takes its light or dark theme from the desktop's settings
 * portal. The fixture starts a private bus, registers a fake portal on one connection and gives
 * the shared Appearance a second connection to it, so requests and signals really travel over
 * D-Bus. A typical test sets or switches the portal's scheme, waits for a signal from Appearance,
 * then checks the controller, the window and its palette together. Appearance is shared by the
 * whole process, so TearDown detaches it and clears its overrides before the bus stops.
 */
#include "Appearance.h"
#include "AppearanceController.h"
#include "BrowserWindow.h"
#include "Controller.h"
#include "PrivateBus.h"
#include "Resources.h"
#include "StateCoding.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// `value` wrapped in `depth` D-Bus variants.
QVariant wrapped(const QVariant &value, int depth)
{
    // Depth 2 turns 1 into a variant holding a variant holding 1; depth 0 returns the value as it
    // came. From depth 1 on, the argument goes out as D-Bus type v instead of a bare number.
    QVariant result = value;
    for (int i = 0; i < depth; ++i)
        result = QVariant::fromValue(QDBusVariant(result));
    return result;
}

// The desktop's settings portal, reduced to the colour scheme: Read answers with the value
// wrapped twice (a variant in a variant, as the portal does), ReadOne with it wrapped once.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    explicit FakeSettingsPortal(uint scheme)
        : m_scheme(scheme)
    {
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false hands the message back to QtDBus, so traffic on other interfaces is not
        // counted below.
        if (message.type() != QDBusMessage::MethodCallMessage || message.interface() != settingsInterface)
            return false;
        // Counted before the arguments are checked, so a call for an unknown key or member on this
        // interface counts too. A test that expects 1 thereby rules out such extra calls.
        ++reads;
        const QList<QVariant> arguments = message.arguments();
        const bool known = arguments.size() == 2 && arguments[0].toString() == appearanceGroup
                           && arguments[1].toString() == schemeKey;
        QDBusMessage reply;
        if (!known)
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                             QStringLiteral("Requested setting not found"));
        else if (message.member() == QStringLiteral("Read"))
            reply = message.createReply(wrapped(QVariant::fromValue(m_scheme), 2));
        else if (message.member() == QStringLiteral("ReadOne"))
            reply = message.createReply(wrapped(QVariant::fromValue(m_scheme), 1));
        else
            return false;
        // A virtual object sends its reply itself. The result says that the message was handled
        // and the reply queued, not that the caller has received it.
        return connection.send(reply);
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Settings\">"
            "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"v\" direction=\"out\"/></method>"
            "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"v\" direction=\"out\"/></method>"
            "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
            "</interface>");
    }

    // What the desktop is set to, without telling anyone.
    void setScheme(uint scheme) { m_scheme = scheme; }

    // The desktop switching its scheme; `depth` is how many variants wrap the number on the wire.
    bool change(QDBusConnection connection, uint scheme, int depth = 1)
    {
        // Stored before the signal goes out, so a Read that follows the signal gets the same
        // value. As the send is only queued, callers have to wait for Appearance to react.
        m_scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
        signal << appearanceGroup << schemeKey << wrapped(QVariant::fromValue(scheme), depth);
        return connection.send(signal);
    }

    int reads = 0;

private:
    uint m_scheme;
};

// A browser window over the shipped catalog, the desktop's settings portal on a private bus,
// and the appearance following that portal.
class SystemScheme : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << bus.daemonErrors().toStdString();
        // The portal and the application use different connection names because connectToBus
        // returns the existing connection for a name already open. With one name, both would be
        // the same peer.
        portalBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), portalName));
        ASSERT_TRUE(portalBus->isConnected()) << portalBus->lastError().message().toStdString();
        // The object is registered before the service name, so a client that finds the name can
        // already call the object.
        ASSERT_TRUE(portalBus->registerVirtualObject(portalPath, &portal, QDBusConnection::SingleNode));
        ASSERT_TRUE(portalBus->registerService(portalService));

        setResourceDirectory(QStringLiteral(QUORL_RESOURCE_DIR));
        QString error;
        const std::optional<Catalog> catalog = loadCatalog(catalogPath(), &error);
        ASSERT_TRUE(catalog) << error.toStdString();
        ASSERT_TRUE(folder.isValid());
        // The store and Downloads both lie in the temporary folder, so a test never meets the
        // library another test left behind.
        controller = std::make_unique<Controller>(
            *catalog, QStringList{QStringLiteral("--check-none")},
            Controller::Storage{folder.filePath(QStringLiteral("library.json")), folder.filePath(QStringLiteral("Downloads"))});
        controller->start();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        Appearance &appearance = Appearance::shared();
        // Leave the private bus before it goes away, and the system scheme as it was.
        appearance.followPortal(QDBusConnection(QStringLiteral("quorl-test-no-bus")));
        appearance.setApplicationOverride({});
        appearance.setSystemThemeForTesting(std::nullopt);
        // The controller goes before the bus connections. Resetting portalBus drops just a handle:
        // a named connection stays open until disconnectFromBus is called with its name, and the
        // next test could otherwise be given this one, still tied to the stopped bus.
        controller.reset();
        portalBus.reset();
        QDBusConnection::disconnectFromBus(appName);
        QDBusConnection::disconnectFromBus(portalName);
        bus.stop();
    }

    // The application's connection to the private bus.
    QDBusConnection appBus() { return QDBusConnection::connectToBus(bus.address(), appName); }

    // The browser shows `theme`: the controller applied it and the window's colours are its.
    void expectShown(InterfaceTheme theme)
    {
        // Checked without waiting, so callers must have waited for Appearance first. The
        // controller may lag behind and gets up to 5 seconds; the window's theme and palette are
        // read after that.
        EXPECT_EQ(Appearance::shared().applicationTheme(), theme);
        EXPECT_TRUE(waitUntil([&] { return controller->appearance().appliedTheme() == theme; }, 5000)) << rawValue(theme).toStdString();
        EXPECT_EQ(themeFor(controller->browser().window()), theme);
        EXPECT_EQ(controller->browser().window()->palette().color(QPalette::Window), Palette::canvas.resolve(theme));
        EXPECT_EQ(controller->browser().window()->palette().color(QPalette::Base), Palette::paper.resolve(theme));
    }

    const QString appName = QStringLiteral("quorl-test-app");
    const QString portalName = QStringLiteral("quorl-test-portal");
    PrivateBus bus;
    FakeSettingsPortal portal{0};
    std::unique_ptr<QDBusConnection> portalBus;
    QTemporaryDir folder;
    std::unique_ptr<Controller> controller;
};

TEST_F(SystemScheme, StartsInTheSchemeThePortalAnswers)
{
    // setScheme sends no signal, so the dark theme can come only from the answer to the read that
    // followPortal starts.
    portal.setScheme(1);
    QSignalSpy themeChanged(&Appearance::shared(), &Appearance::applicationThemeChanged);
    EXPECT_TRUE(Appearance::shared().followPortal(appBus()));
    ASSERT_TRUE(themeChanged.wait(5000));
    EXPECT_EQ(themeChanged.takeFirst().at(0).value<InterfaceTheme>(), InterfaceTheme::dark);
    EXPECT_EQ(portal.reads, 1);
    expectShown(InterfaceTheme::dark);
}

TEST_F(SystemScheme, TheOpenWindowFollowsEverySwitchOfTheDesktop)
{
    Appearance &appearance = Appearance::shared();
    // Scheme 0 can leave the theme at light, so the first answer is awaited through
    // appearanceChanged, not applicationThemeChanged.
    QSignalSpy anyChange(&appearance, &Appearance::appearanceChanged);
    ASSERT_TRUE(appearance.followPortal(appBus()));
    EXPECT_TRUE(appearance.followsPortal());
    // The first answer: no preference, so the platform's own (light) palette decides.
    ASSERT_TRUE(anyChange.wait(5000));
    EXPECT_EQ(portal.reads, 1);
    expectShown(InterfaceTheme::light);

    // The number arrives in one variant from the portal; some wrap it in another.
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        // Each pass ends back at scheme 0, so the switch to 1 at the start of the second pass is
        // again a real change.
        QSignalSpy themeChanged(&appearance, &Appearance::applicationThemeChanged);
        ASSERT_TRUE(portal.change(*portalBus, 1, depth));
        ASSERT_TRUE(themeChanged.wait(5000));
        EXPECT_EQ(themeChanged.takeFirst().at(0).value<InterfaceTheme>(), InterfaceTheme::dark);
        expectShown(InterfaceTheme::dark);

        ASSERT_TRUE(portal.change(*portalBus, 0, depth));
        ASSERT_TRUE(themeChanged.wait(5000));
        EXPECT_EQ(themeChanged.takeFirst().at(0).value<InterfaceTheme>(), InterfaceTheme::light);
        expectShown(InterfaceTheme::light);
    }
    // Only the portal's own reading was asked for; the switches came by signal.
    EXPECT_EQ(portal.reads, 1);
}

TEST_F(SystemScheme, AnApplicationOverrideWinsOverTheDesktopUntilCleared)
{
    Appearance &appearance = Appearance::shared();
    QSignalSpy anyChange(&appearance, &Appearance::appearanceChanged);
    ASSERT_TRUE(appearance.followPortal(appBus()));
    ASSERT_TRUE(anyChange.wait(5000));
    appearance.setApplicationOverride(lightAppearanceName);

    // Created after the override is set, so what that emitted is not counted as the desktop's
    // switch.
    QSignalSpy changed(&appearance, &Appearance::appearanceChanged);
    ASSERT_TRUE(portal.change(*portalBus, 1));
    ASSERT_TRUE(changed.wait(5000));
    // The system theme keeps following the desktop underneath the override. That is why clearing
    // the override below gives dark without another signal from the portal.
    EXPECT_EQ(appearance.systemTheme(), InterfaceTheme::dark);
    expectShown(InterfaceTheme::light);

    appearance.setApplicationOverride({});
    expectShown(InterfaceTheme::dark);
}

TEST_F(SystemScheme, AnUnconnectedBusIsNotFollowed)
{
    // No connection was ever opened under this name, so the object is unconnected. TearDown passes
    // the same kind of connection to end the following.
    EXPECT_FALSE(Appearance::shared().followPortal(QDBusConnection(QStringLiteral("quorl-test-no-bus"))));
    EXPECT_FALSE(Appearance::shared().followsPortal());
}

} // namespace
