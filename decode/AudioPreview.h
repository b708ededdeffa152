#pragma once

#include "AudioFile.h"

#include <QString>
#include <memory>

// Frames decoded up front: proof that the file plays, and the first audio a preview hands over.
constexpr qint64 kPreviewFirstFrames = 4096;

// The start of a preview: the file opened and its first frames decoded into `first`.
// Nothing (with the reason in `error`) unless the file opens and its first audio frame decodes.
std::unique_ptr<AudioFile> openPreview(const QString &path, AudioBuffer &first, QString *error = nullptr,
                                       AudioFile::Length length = AudioFile::Length::Counted);

// The same test without keeping anything: "can this file be previewed". Any thread.
// Needs only the decoder, so the scan pass can ask it without any audio output.
bool canPreview(const QString &path);
