#pragma once

#include "AudioState.h"
#include "Category.h"
#include "FileStamp.h"
#include "ScanOutput.h"
#include "ScanRequest.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>

// One scan pass over a list of folders, working on a private copy of the library.
// Created once per pass, run once on the pass's own thread, then dropped.
class AudioScanner {
public:
    // The 19 accepted extensions, lower case.
    static const QStringList extensions;

    AudioScanner(ScanRequest request, const AudioState &snapshot, QList<Category> categories, QString downloads);

    // Walks the folders, inspects every accepted file and returns the new picture of the library.
    // `progress` is called on the calling thread with the count of files looked at, every 25 files.
    ScanOutput run(const std::function<void(qint64)> &progress);

    // The category guessed from a file name without its extension.
    QString inferCategory(const QString &name) const;

    // ... private pass state and inspection steps are the scanning module's own.
};
