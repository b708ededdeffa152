/*
 * Opens the user defaults afresh for each read or write and caches nothing, so a getter works from
 * what is stored at the time of the call. Setters end with a sync, which writes the new value out
 * before they return.
 */
#include "PreviewSettings.h"

#include "UserDefaults.h"

namespace {
bool read(const QString &key)
{
    // Anything but a stored true (a hand-edited value, say) reads as off.
    const QVariant value = UserDefaults::open().value(key);
    // A text settings format hands a stored bool back as the string "true", hence the second
    // comparison. It is exact: "1", "TRUE" or a missing key reads as off.
    return value.userType() == QMetaType::Bool ? value.toBool() : value.toString() == QStringLiteral("true");
}

void write(const QString &key, bool on)
{
    QSettings defaults = UserDefaults::open();
    defaults.setValue(key, on);
    defaults.sync();
}
} // namespace

bool PreviewSettings::autoPlay()
{
    return read(QStringLiteral("autoPlay"));
}

void PreviewSettings::setAutoPlay(bool on)
{
    write(QStringLiteral("autoPlay"), on);
}

bool PreviewSettings::levelMatch()
{
    return read(QStringLiteral("levelMatch"));
}

void PreviewSettings::setLevelMatch(bool on)
{
    write(QStringLiteral("levelMatch"), on);
}

QByteArray PreviewSettings::outputDevice()
{
    return UserDefaults::open().value(QStringLiteral("outputDevice")).toString().toUtf8();
}

QString PreviewSettings::outputDeviceName()
{
    return UserDefaults::open().value(QStringLiteral("outputDeviceName")).toString();
}

void PreviewSettings::setOutputDevice(const QByteArray &id, const QString &name)
{
    QSettings defaults = UserDefaults::open();
    defaults.setValue(QStringLiteral("outputDevice"), QString::fromUtf8(id));
    // An empty id means the system default, so the name is cleared with it and no old device name
    // lingers.
    defaults.setValue(QStringLiteral("outputDeviceName"), id.isEmpty() ? QString() : name);
    defaults.sync();
}
