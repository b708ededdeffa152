#include "ScanReport.h"

void ScanReport::add(const QString &path, const ScanOutcome &result, const QString &note, bool failure)
{
    if (failure)
        ++failures;
    if (details.size() >= maxDetails) {
        // A full report keeps failures visible: the newest non-failure line gives way.
        if (failure) {
            for (qsizetype i = details.size() - 1; i >= 0; --i) {
                if (details.at(i).result != ScanOutcome::Failed) {
                    details[i] = ScanLine{path, result, note};
                    break;
                }
            }
        }
        ++omitted;
        return;
    }
    details.append(ScanLine{path, result, note});
}
