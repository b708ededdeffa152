#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;
class QWidget;

// One request to the desktop's own folder chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser.OpenFile with directory and multiple set). It ends with
// exactly one of chosen(), cancelled() or unavailable(); unavailable() means the caller should
// show its own dialog (no portal on the bus, no chooser behind it, or the portal failed).
class PortalFolderChooser : public QObject {
    Q_OBJECT

public:
    PortalFolderChooser(const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalFolderChooser() override;

    void open(QWidget *window, const QString &title, const QString &acceptLabel, const QString &startFolder);

signals:
    void chosen(const QStringList &folders);
    void cancelled();
    void unavailable();

private slots:
    // org.freedesktop.portal.Request.Response
    void response(uint code, const QVariantMap &results);

private:
    void requested(QDBusPendingCallWatcher *call);
    bool listen(const QString &path);
    void stopListening();
    void finish();

    QDBusConnection bus;
    QString requestPath;
    QPointer<QDBusPendingCallWatcher> pending;
    bool done = false;
};
