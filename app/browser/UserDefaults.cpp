/*
 * Opens the settings with one identifier as organization and application.
 */
#include "UserDefaults.h"

QSettings UserDefaults::open()
{
    return QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"));
}
