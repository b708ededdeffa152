#include "AudioPreview.h"

std::unique_ptr<AudioFile> openPreview(const QString &path, AudioBuffer &first, QString *error,
                                       AudioFile::Length length)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path, error, length);
    if (!file)
        return nullptr;
    first = AudioBuffer(file->channelCount(), kPreviewFirstFrames);
    QString readError;
    if (!file->read(first, &readError)) {
        if (error)
            *error = readError;
        return nullptr;
    }
    if (first.frameLength <= 0) {
        if (error)
            *error = QStringLiteral("no audio frame decodes");
        return nullptr;
    }
    return file;
}

bool canPreview(const QString &path)
{
    // The first frames decoding is the proof; the length is not needed, so it is not counted.
    AudioBuffer first;
    return openPreview(path, first, nullptr, AudioFile::Length::Stated) != nullptr;
}
