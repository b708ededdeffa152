#include "BenchCommand.h"

#include <QCoreApplication>
#include <QMap>
#include <cstdio>

namespace {
struct Entry {
    QString usage;
    BenchCommand::Run run;
};

QMap<QString, Entry> &commands()
{
    static QMap<QString, Entry> table;
    return table;
}
} // namespace

BenchCommand::BenchCommand(const char *name, const char *usage, Run run)
{
    commands().insert(QString::fromUtf8(name), {QString::fromUtf8(usage), std::move(run)});
}

void printSeconds(double seconds)
{
    std::printf("seconds=%.6f\n", seconds);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || !commands().contains(args.first())) {
        std::fprintf(stderr, "usage: quorl-bench COMMAND ARGS...\n");
        for (auto it = commands().cbegin(); it != commands().cend(); ++it)
            std::fprintf(stderr, "  %s %s\n", qPrintable(it.key()), qPrintable(it->usage));
        return 2;
    }
    const Entry entry = commands().value(args.takeFirst());
    return entry.run(args);
}
