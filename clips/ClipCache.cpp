#include "ClipCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

ClipCache ClipCache::standard()
{
    ClipCache cache;
    cache.folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/app.kelvarion.bramvault/clips");
    return cache;
}

void ClipCache::trim(const QString &keep) const
{
    const QDir dir(folder);
    QFileInfoList clips = dir.entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    qint64 total = 0;
    for (const QFileInfo &clip : clips)
        total += clip.size();
    if (total <= limitBytes)
        return;
    // Oldest first; the same time falls back on the name (in code-point order), so the order
    // never depends on the listing.
    std::sort(clips.begin(), clips.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta < tb : QFile::encodeName(a.fileName()) < QFile::encodeName(b.fileName());
    });
    const QString kept = QFileInfo(keep).absoluteFilePath();
    for (const QFileInfo &clip : clips) {
        if (total <= limitBytes)
            break;
        if (clip.absoluteFilePath() == kept)
            continue;
        // Another export may have removed it already; either way it no longer counts.
        QFile::remove(clip.absoluteFilePath());
        total -= clip.size();
    }
}
