/*
 * Rebuilds the menu from the current audio outputs whenever it is about to show. entries() works
 * out the lines from plain values, fill() turns them into checkable actions, and triggering one
 * stores the choice before chosen() is emitted.
 */
#include "OutputDeviceMenu.h"

#include <QActionGroup>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMenu>

QList<OutputDeviceMenu::Entry> OutputDeviceMenu::entries(const QList<Device> &devices, const QByteArray &chosenId,
                                                         const QString &chosenName)
{
    QList<Entry> lines;
    lines.append({QStringLiteral("系统默认"), QByteArray(), chosenId.isEmpty(), true});
    bool chosenThere = chosenId.isEmpty();
    for (const Device &device : devices) {
        // An empty id stands for the default, so a device with an empty id is not checked
        // alongside it.
        const bool isChosen = !chosenId.isEmpty() && device.id == chosenId;
        chosenThere = chosenThere || isChosen;
        lines.append({device.name, device.id, isChosen, true});
    }
    // With "b" chosen and only "a" present, the lines are the default, "a", then a checked but
    // disabled "b".
    if (!chosenThere) {
        const QString name = chosenName.isEmpty() ? QString::fromUtf8(chosenId) : chosenName;
        lines.append({name + QStringLiteral("（未连接）"), chosenId, true, false});
    }
    return lines;
}

QString OutputDeviceMenu::missingNote(const QString &chosenName)
{
    return QStringLiteral("所选输出设备“%1”未连接，试听改用系统默认设备。").arg(chosenName);
}

OutputDeviceMenu::OutputDeviceMenu(QMenu *menu, QObject *parent) : QObject(parent), m_menu(menu)
{
    // The list is read each time the menu opens, so a card plugged in meanwhile is there.
    connect(m_menu, &QMenu::aboutToShow, this, &OutputDeviceMenu::fill);
}

// Emits nothing; an open menu keeps its check marks until it is next filled.
void OutputDeviceMenu::setChosen(const QByteArray &id, const QString &name)
{
    m_chosenId = id;
    m_chosenName = name;
}

void OutputDeviceMenu::fill()
{
    m_menu->clear();
    delete m_group;
    m_group = new QActionGroup(this);
    QList<Device> devices;
    for (const QAudioDevice &device : QMediaDevices::audioOutputs())
        devices.append({device.id(), device.description()});
    for (const Entry &entry : entries(devices, m_chosenId, m_chosenName)) {
        QAction *action = m_menu->addAction(entry.label);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        action->setEnabled(entry.enabled);
        m_group->addAction(action);
        if (entry.id.isEmpty())
            m_menu->addSeparator();
        // Captures copies, as the entries are gone once fill() returns. The disabled line cannot
        // trigger, so its suffix never gets into the stored name.
        connect(action, &QAction::triggered, this, [this, id = entry.id, name = entry.label] {
            setChosen(id, id.isEmpty() ? QString() : name);
            emit chosen(m_chosenId, m_chosenName);
        });
    }
}
