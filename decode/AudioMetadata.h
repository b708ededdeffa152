#pragma once

#include <QString>

// The file's embedded metadata as one text: the container's items, then each stream's,
// at most 80, text values only, joined by single spaces. Never fails: worst case "".
QString metadata(const QString &path);

struct AVFormatContext;
// The same text of a file already opened.
QString metadataText(const AVFormatContext *format);
