#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QActionGroup;
class QMenu;

// The menu of output devices behind the preview's device button: the system default first, then
// every output the sound server offers, the chosen one checked; a chosen device that is not there
// stays listed, greyed, so the user sees where previews would go once it is back.
class OutputDeviceMenu : public QObject {
    Q_OBJECT

public:
    struct Device {
        QByteArray id;
        QString name;
    };
    struct Entry {
        QString label;
        QByteArray id;  // empty: the system default
        bool checked = false;
        bool enabled = true;
        bool operator==(const Entry &) const = default;
    };
    // The menu's lines for the devices there now and the chosen one (`chosenId` empty: the default).
    static QList<Entry> entries(const QList<Device> &devices, const QByteArray &chosenId, const QString &chosenName);
    // The note under the preview while the chosen device is not there.
    static QString missingNote(const QString &chosenName);

    explicit OutputDeviceMenu(QMenu *menu, QObject *parent = nullptr);
    void setChosen(const QByteArray &id, const QString &name);

signals:
    void chosen(const QByteArray &id, const QString &name);

private:
    void fill();

    QMenu *m_menu;
    QActionGroup *m_group = nullptr;
    QByteArray m_chosenId;
    QString m_chosenName;
};
