#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the command line asks for. `arguments` never includes the program's own name.
namespace RunMode {

// The catalog check runs when some argument is exactly "--check".
bool catalogCheck(const QStringList &arguments);

// The check modes ("--check" and the scripted checks) print nothing but their own results, so
// Qt's messages are silenced in them.
bool silencesMessages(const QStringList &arguments);

// The library starts on its own unless an argument begins with "--check" or is "--smoke".
bool startsLibrary(const QStringList &arguments);

// The one scripted check to run: the first of "--smoke", "--check-appearance",
// "--check-selection", "--check-panel", in that order, that occurs among the arguments.
std::optional<QString> scriptedCheck(const QStringList &arguments);

// Where the library lives while the panel check runs.
struct IsolatedLibrary {
    QString store;       // "isolated-panel-state.json" in the folder holding the report
    QString downloads;   // stands in for the Downloads folder
    QString report;
};
// Given when "--check-panel" is followed by at least two more arguments (report, folder).
std::optional<IsolatedLibrary> isolatedLibrary(const QStringList &arguments);

} // namespace RunMode
