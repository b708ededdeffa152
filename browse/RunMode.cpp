/*
 * Answers each question about the run mode by matching strings in the argument list, keeping no
 * state between calls; the message rule is built from the two check detectors.
 */
#include "RunMode.h"

#include <QDir>
#include <QFileInfo>

namespace RunMode {

bool catalogCheck(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--check"));
}

bool silencesMessages(const QStringList &arguments)
{
    return catalogCheck(arguments) || scriptedCheck(arguments).has_value();
}

bool startsLibrary(const QStringList &arguments)
{
    // A prefix match, so "--check-panel" stops the library too, whereas "--smoke" must match
    // whole.
    for (const QString &argument : arguments) {
        if (argument.startsWith(QStringLiteral("--check")) || argument == QStringLiteral("--smoke"))
            return false;
    }
    return true;
}

std::optional<QString> scriptedCheck(const QStringList &arguments)
{
    // This list's order decides, not the command line's: "--check-panel r d --smoke" yields
    // "--smoke".
    for (const char *option : {"--smoke", "--check-appearance", "--check-selection", "--check-panel"}) {
        const QString name = QString::fromLatin1(option);
        if (arguments.contains(name))
            return name;
    }
    return std::nullopt;
}

std::optional<IsolatedLibrary> isolatedLibrary(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--check-panel"));
    // With the option at index 0, at least three arguments are needed, since 0 + 2 must be a valid
    // index.
    if (at < 0 || at + 2 >= arguments.size())
        return std::nullopt;
    // A relative path is resolved against the current directory: "out/r.txt" run in /tmp puts the
    // store in /tmp/out.
    const QString report = QFileInfo(arguments.at(at + 1)).absoluteFilePath();
    IsolatedLibrary isolated;
    isolated.report = report;
    isolated.store = QFileInfo(report).absolutePath() + QStringLiteral("/isolated-panel-state.json");
    isolated.downloads = QDir::cleanPath(QFileInfo(arguments.at(at + 2)).absoluteFilePath());
    return isolated;
}

} // namespace RunMode
