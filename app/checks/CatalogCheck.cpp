/*
 * Loads the catalog into a library object and walks its sounds three times, printing what it finds
 * to standard output. The first pass counts sounds without a file and gathers a few example paths
 * per source, the second renders a waveform for those examples, and the third asks the player
 * about each sound. Only the missing count decides the exit status; failed waveforms and
 * unplayable sounds are just printed.
 */
#include "CatalogCheck.h"

#include "AudioLibrary.h"
#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "Catalog.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

// Examples taken per source, in library order.
constexpr int kExamplesPerSource = 2;
constexpr int kBars = 280;

bool objectExists(const QString &path)
{
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // present; an empty path counts as missing.
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int runCatalogCheck(const Catalog &catalog)
{
    // The store and its timers want an application object; the window never comes.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv for as long as it lives, hence the
        // static storage.
        static int argc = 1;
        static char name[] = "quorl";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Loaded exactly as at start-up, but not started: no watch, no scan, nothing saved.
    const AudioLibrary library(catalog);
    const QList<Sound> &items = library.state().items;
    const qsizetype indexed = items.size();

    qsizetype missing = 0;
    QHash<QString, int> perSource;
    QList<QString> examples;
    for (const Sound &sound : items) {
        const QString path = sound.existingPath();
        if (!objectExists(path))
            ++missing;
        // A source seen for the first time starts at 0, and the reference updates the stored
        // count, so its third sound adds no example.
        int &taken = perSource[sound.source];
        if (taken < kExamplesPerSource) {
            ++taken;
            examples.append(path);
        }
    }

    qsizetype rendered = 0;
    for (const QString &url : examples) {
        const std::optional<AudioOverview> overview = audioOverview(url, kBars);
        if (overview && !overview->peaks.empty())
            ++rendered;
    }

    qsizetype unplayable = 0;
    for (const Sound &sound : items) {
        if (!AudioPlayer::canPlay(sound.existingPath())) {
            ++unplayable;
            printLine(QStringLiteral("No in-app preview: ") + sound.name);
        }
    }

    printLine(QStringLiteral("Waveform examples: %1/%2, playable: %3/%4, missing: %5, indexed: %6")
                  .arg(rendered)
                  .arg(examples.size())
                  .arg(indexed - unplayable)
                  .arg(indexed)
                  .arg(missing)
                  .arg(indexed));
    std::fflush(stdout);
    return missing == 0 ? 0 : 1;
}
