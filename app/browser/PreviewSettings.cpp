#include "PreviewSettings.h"

#include <QSettings>

namespace {
QSettings userDefaults()
{
    return QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"));
}

bool read(const QString &key)
{
    // Anything but a stored true (a hand-edited value, say) reads as off.
    const QVariant value = userDefaults().value(key);
    return value.userType() == QMetaType::Bool ? value.toBool() : value.toString() == QStringLiteral("true");
}

void write(const QString &key, bool on)
{
    QSettings defaults = userDefaults();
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
