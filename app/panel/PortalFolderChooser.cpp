#include "PortalFolderChooser.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QUrl>
#include <QWidget>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The user may take as long as they like in the chooser; this bounds only the call that opens
// it (which may first start the portal service).
constexpr int kOpenTimeoutMs = 30000;

// How the portal places its dialog over ours: only X11 windows can be named without more protocol.
QString parentWindow(QWidget *window)
{
    if (window && QGuiApplication::platformName() == QStringLiteral("xcb"))
        return QStringLiteral("x11:") + QString::number(window->window()->winId(), 16);
    return {};
}

} // namespace

PortalFolderChooser::PortalFolderChooser(const QDBusConnection &b, QObject *parent) : QObject(parent), bus(b)
{
}

PortalFolderChooser::~PortalFolderChooser()
{
    stopListening();
}

void PortalFolderChooser::open(QWidget *window, const QString &title, const QString &acceptLabel,
                               const QString &startFolder)
{
    if (!bus.isConnected()) {
        finish();
        emit unavailable();
        return;
    }
    // The portal answers on a request object named after our connection and a token of ours;
    // listening there before asking means the answer cannot arrive unheard.
    const QString token = QStringLiteral("quorl%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    listen(portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("accept_label"), acceptLabel);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), true);
    options.insert(QStringLiteral("directory"), true);
    if (!startFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(startFolder) + '\0');
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface, QStringLiteral("OpenFile"));
    call << parentWindow(window) << title << options;
    pending = new QDBusPendingCallWatcher(bus.asyncCall(call, kOpenTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, &PortalFolderChooser::requested);
}

void PortalFolderChooser::requested(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    pending = nullptr;
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (done)
        return;
    if (reply.isError()) {
        finish();
        emit unavailable();
        return;
    }
    // Portals older than the token option choose the path themselves.
    const QString handle = reply.value().path();
    if (handle != requestPath) {
        stopListening();
        listen(handle);
    }
}

bool PortalFolderChooser::listen(const QString &path)
{
    requestPath = path;
    return bus.connect(portalService, requestPath, requestInterface, QStringLiteral("Response"), this,
                       SLOT(response(uint, QVariantMap)));
}

void PortalFolderChooser::stopListening()
{
    if (requestPath.isEmpty())
        return;
    bus.disconnect(portalService, requestPath, requestInterface, QStringLiteral("Response"), this,
                   SLOT(response(uint, QVariantMap)));
    requestPath.clear();
}

void PortalFolderChooser::finish()
{
    done = true;
    stopListening();
    delete pending.data();
}

void PortalFolderChooser::response(uint code, const QVariantMap &results)
{
    if (done)
        return;
    finish();
    // 0: chosen, 1: cancelled by the user, 2: ended some other way (the chooser failed).
    if (code == 1) {
        emit cancelled();
        return;
    }
    if (code != 0) {
        emit unavailable();
        return;
    }
    QStringList folders;
    for (const QString &uri : results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(uri);
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            folders << url.toLocalFile();
    }
    emit chosen(folders);
}
