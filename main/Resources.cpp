/*
 * Locates the resource folder: a directory set by hand wins, then a resources folder beside the
 * executable, then the shared data path next to the executable's folder.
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
    if (!chosenDirectory().isEmpty())
        return chosenDirectory();
    const QString executableDir = QCoreApplication::applicationDirPath();
    const QString beside = executableDir + QStringLiteral("/resources");
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/quorl"));
}

void setResourceDirectory(const QString &path)
{
    // An empty path undoes the choice, and resourceDirectory() searches again.
    chosenDirectory() = path;
}

QString catalogURL()
{
    return resourceDirectory() + QStringLiteral("/catalog.json");
}
