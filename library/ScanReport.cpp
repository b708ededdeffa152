/*
 * Holds a scan report's detail lines to a fixed maximum while its counters go on counting.
 */
#include "ScanReport.h"

namespace {
const QString failureWord = QStringLiteral("失败");
}

void ScanReport::add(const QString &path, const QString &result, const QString &note, bool failure)
{
    if (failure)
        ++failures;
    if (details.size() >= maxDetails) {
        // A full report keeps failures visible: the newest non-failure line gives way.
        if (failure) {
            for (qsizetype i = details.size() - 1; i >= 0; --i) {
                if (details.at(i).result != failureWord) {
                    details[i] = ScanLine{path, result, note};
                    break;
                }
            }
        }
        // One line is lost either way: the one overwritten, or the new one when it found no place.
        ++omitted;
        return;
    }
    details.append(ScanLine{path, result, note});
}
