/*
 * Defines both names as globals built during static initialization, so static initializers in
 * other source files must not rely on them.
 */
#include "ApplicationIdentity.h"

#include <QGuiApplication>

namespace ApplicationIdentity {

const QString desktopId = QStringLiteral("app.kelvarion.bramvault");
const QString displayName = QStringLiteral("Quorl");

void apply()
{
    QGuiApplication::setApplicationName(desktopId);
    QGuiApplication::setApplicationDisplayName(displayName);
    QGuiApplication::setDesktopFileName(desktopId);
}

} // namespace ApplicationIdentity
