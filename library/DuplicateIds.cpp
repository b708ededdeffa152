#include "DuplicateIds.h"

#include <QSet>
#include <QUuid>
#include <algorithm>
#include <vector>

void separateDuplicateIds(QList<Sound> &items)
{
    // Repeated ids are rare: the ids' hashes, sorted, show whether any two can be equal (a
    // million in about a tenth of a second, a set of them takes eight times as long). Only then
    // is the list walked with a set.
    std::vector<size_t> hashes;
    hashes.reserve(size_t(items.size()));
    for (const Sound &sound : std::as_const(items))
        hashes.push_back(qHash(sound.id, size_t(0x9E3779B97F4A7C15)));   // a seed of 0 hashes the slow way
    std::sort(hashes.begin(), hashes.end());
    if (std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end())
        return;

    QSet<QString> seen;
    seen.reserve(items.size());
    for (Sound &sound : items) {
        const qsizetype before = seen.size();
        seen.insert(sound.id);
        if (seen.size() > before)
            continue;
        QString fresh;
        do
            fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        while (seen.contains(fresh));
        sound.id = fresh;
        seen.insert(fresh);
    }
}
