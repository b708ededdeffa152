#pragma once

#include "FileStamp.h"
#include "RecordVerdict.h"
#include "ScanRecord.h"
#include "Sound.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// What the records said of every path when a pass began, looked up by path.
//
// A pass over an unchanged library asks this of every file it meets, from the walk's threads, and
// the look-up was the largest part of its own work: QHash compares the key with every entry it
// probes, the paths of one tree share their length and a long prefix, and every probe reads
// memory far from the last. Here a slot keeps 32 bits of its key's hash, the key's text and its
// record, so a text is compared only when the bits agree; one look-up answers both questions the
// pass asks (the record, and whether the path belonged to a sound); and the look-up can be taken
// in steps, the memory of each step fetched while the walk waits for the file system.
//
// Refers to the records' keys and values without copying them: `records` must not change or go
// while this is in use. Read-only after construction, so any thread may ask.
class StartVerdicts {
    struct Slot;

public:
    StartVerdicts() = default;
    StartVerdicts(const QHash<QString, ScanRecord> &records, const QList<Sound> &sounds);

    // A look-up under way: `begin` hashes the path and asks for its first slot; `prepare` finds the
    // slot whose hash bits agree and asks for its text and record; `verdict` gives the answer.
    struct Probe {
        std::size_t at = 0;
        std::uint32_t bits = 0;
        bool prepared = false;
    };
    Probe begin(QStringView path) const;
    void prepare(Probe &probe) const;

    // The record's verdict on `path` found with `stamp`, under the rules of `revision`.
    RecordVerdict verdict(Probe probe, QStringView path, const FileStamp &stamp, std::int64_t revision) const;
    RecordVerdict verdict(QStringView path, const FileStamp &stamp, std::int64_t revision) const
    {
        return verdict(begin(path), path, stamp, revision);
    }

private:
    struct Slot {
        std::uint32_t bits = 0;
        std::uint32_t size = 0;            // the key's length; its top bit: the path belonged to a sound
        const char16_t *text = nullptr;    // null: a free slot
        const ScanRecord *record = nullptr;
    };
    static constexpr std::uint32_t inSoundBit = 0x80000000u;

    std::size_t hashOf(QStringView path) const { return qHash(path, m_seed); }
    // The position of the slot of `path`, looking from `at` on; kNone when a free slot comes first.
    static constexpr std::size_t kNone = std::size_t(-1);
    std::size_t slotOf(std::size_t at, std::uint32_t bits, QStringView path) const;

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_seed = 0;
};
