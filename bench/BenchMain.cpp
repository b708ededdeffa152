/*
 * Keeps the table of benchmark commands and runs the one named by the first argument. The table
 * fills before main starts, as the static BenchCommand objects are constructed. main then chooses
 * the application object, prepares a scratch environment for widget commands, and passes on the
 * remaining arguments; the command's result becomes the exit status.
 */
#include "BenchCommand.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {
struct Entry {
    QString usage;
    BenchCommand::Run run;
    BenchCommand::Application application;
};

// The table is made on first use because static BenchCommand objects in different source files are
// constructed in no fixed order; a plain global could be used before it exists.
QMap<QString, Entry> &commands()
{
    static QMap<QString, Entry> table;
    return table;
}

// The field includes its colon and must start the line. The number after it is in kB, and stod
// stops before the unit: "VmRSS: 20480 kB" gives 20.0.
double statusMegabytes(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size())) / 1024.0;
    }
    // Zero means the status file could not be read or has no such field.
    return 0;
}
} // namespace

BenchCommand::BenchCommand(const char *name, const char *usage, Run run, Application application)
{
    // A name registered twice keeps the later entry.
    commands().insert(QString::fromUtf8(name), {QString::fromUtf8(usage), std::move(run), application});
}

void printSeconds(double seconds)
{
    std::printf("seconds=%.6f\n", seconds);
    std::fflush(stdout);
}

double residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

double peakResidentMegabytes()
{
    return statusMegabytes("VmHWM:");
}

int main(int argc, char **argv)
{
    // The command decides which application object it needs, so it is looked up first.
    const auto named = argc > 1 ? commands().constFind(QString::fromLocal8Bit(argv[1])) : commands().constEnd();
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> home;
    if (named != commands().constEnd() && named->application == BenchCommand::Application::widgets) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A window reads and writes settings and favourites: in a scratch home, never the user's.
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorl-bench-home-XXXXXX"));
        if (!home->isValid()) {
            std::fprintf(stderr, "cannot make a scratch home folder\n");
            return 1;
        }
        const QByteArray root = home->path().toUtf8();
        for (const char *variable : {"HOME", "XDG_RUNTIME_DIR"})
            setenv(variable, root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/.cache").constData(), 1);
        setenv("XDG_STATE_HOME", (root + "/.local/state").constData(), 1);
        // An inherited value could still point outside the scratch home.
        unsetenv("XDG_DOWNLOAD_DIR");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt's list leaves out the options the application object has consumed; mid(1) drops the
    // program name.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || !commands().contains(args.first())) {
        std::fprintf(stderr, "usage: quorl-bench COMMAND ARGS...\n");
        for (auto it = commands().cbegin(); it != commands().cend(); ++it)
            std::fprintf(stderr, "  %s %s\n", qPrintable(it.key()), qPrintable(it->usage));
        return 2;
    }
    const Entry entry = commands().value(args.takeFirst());
    return entry.run(args);
}
