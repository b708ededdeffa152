/*
 * Locates the program's resource folder. A path given to setResourceDirectory() wins; otherwise
 * the folder is searched for from the executable's place on each call, so a later change takes
 * effect at the next lookup.
 */
#include "Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString &chosenDirectory()
{
    static QString path;
    return path;
}
} // namespace

QString resourceDirectory()
{
    // Setting an empty path brings the search back.
    if (!chosenDirectory().isEmpty())
        return chosenDirectory();
    // The catalog is found before any application object exists.
    const QString executableDir = QCoreApplication::instance()
                                      ? QCoreApplication::applicationDirPath()
                                      : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(
                                            QLatin1Char('/'), 0, -2);
    const QString beside = executableDir + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    // The fallback is not checked for existence: an executable in /usr/bin gives /usr/share/quorl.
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/quorl"));
}

void setResourceDirectory(const QString &path)
{
    chosenDirectory() = path;
}

QString catalogPath()
{
    return resourceDirectory() + QStringLiteral("/catalog.json");
}
