#include "BenchCommand.h"
#include "PreviewLevels.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// The remembered levels of level-matched previews at their limit: appends N measurements (one
// line each, as the window does after each measurement) to FILE, then reads the file back as a
// new run does on its worker. The figure is the read.
int levels(const QStringList &args)
{
    if (args.size() != 2)
        return 2;
    const QString file = args[0];
    const qsizetype count = args[1].toLongLong();
    QFile::remove(file);
    PreviewLevels levels(file);
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < count; ++i) {
        const QString key = QStringLiteral("%1\t%2\t/home/user/Sounds/Library/Category %3/Some longer sound name %4.wav")
                                .arg(1000000 + i).arg(1700000000000000000LL + i).arg(i % 40).arg(i);
        levels.remember(key, {-20.0 - double(i % 300) / 10.0, -1.0 - double(i % 50) / 10.0});
    }
    const double appendMs = double(timer.nsecsElapsed()) / 1e6 / double(std::max<qsizetype>(count, 1));
    timer.restart();
    const PreviewLevels::Entries entries = PreviewLevels::readFile(file, PreviewLevels::kDefaultLimit);
    const double read = double(timer.nsecsElapsed()) / 1e9;
    std::printf("entries=%lld file_bytes=%lld append_ms=%.4f\n", static_cast<long long>(entries.size()),
                static_cast<long long>(QFile(file).size()), appendMs);
    printSeconds(read);
    return 0;
}

const BenchCommand levelsCommand("levels", "FILE N", levels);

} // namespace
