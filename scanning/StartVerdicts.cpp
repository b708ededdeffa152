/*
 * Builds an open-addressed hash table over the records' paths and answers from it by linear
 * probing. The constructor fills the slots first and then flags those whose path belongs to a
 * sound. A look-up hashes once in `begin`, may move ahead in `prepare`, and ends in `verdict`,
 * which goes on from there through `slotOf`. The probing loops end because the table keeps at
 * least one free slot.
 */
#include "StartVerdicts.h"

#include <bit>

StartVerdicts::StartVerdicts(const QHash<QString, ScanRecord> &records, const QList<Sound> &sounds)
    : m_seed(QHashSeed::globalSeed())
{
    if (records.isEmpty())
        return;
    // Between a third and two thirds full, so a miss ends at a free slot within a few probes.
    const std::size_t capacity = std::bit_ceil(std::size_t(records.size()) * 3 / 2 + 1);
    // A power of two, so that `& m_mask` wraps a position round. 100 records ask for 151 slots and
    // get 256; a single record asks for 2, which still leaves one free.
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QString &key = it.key();
        // A path too long for the size field cannot be met by a walk (the system's limit is 4,096 bytes).
        if (std::size_t(key.size()) >= inSoundBit)
            continue;
        // The low bits choose the slot and the upper 32 are kept in it, so paths that meet at one
        // position can mostly be told apart without reading their text.
        const std::size_t hash = hashOf(key);
        std::size_t at = hash & m_mask;
        while (m_slots[at].text)
            at = (at + 1) & m_mask;
        m_slots[at] = {std::uint32_t(hash >> 32), std::uint32_t(key.size()),
                       reinterpret_cast<const char16_t *>(key.constData()), &it.value()};
    }
    // Runs once all slots are filled. A sound's path without a record finds no slot and is passed
    // over; marking a path twice changes nothing.
    const auto mark = [this](const QString &path) {
        const std::size_t hash = hashOf(path);
        if (const std::size_t at = slotOf(hash & m_mask, std::uint32_t(hash >> 32), path); at != kNone)
            m_slots[at].size |= inSoundBit;
    };
    for (const Sound &sound : sounds) {
        mark(sound.path);
        for (const QString &alternate : sound.alternates)
            mark(alternate);
    }
}

StartVerdicts::Probe StartVerdicts::begin(QStringView path) const
{
    Probe probe;
    if (m_slots.empty())
        return probe;
    const std::size_t hash = hashOf(path);
    probe.at = hash & m_mask;
    probe.bits = std::uint32_t(hash >> 32);
    __builtin_prefetch(&m_slots[probe.at]);
    return probe;
}

void StartVerdicts::prepare(Probe &probe) const
{
    if (m_slots.empty() || probe.prepared)
        return;
    probe.prepared = true;
    // Stops at agreeing bits without comparing the text, which may still be another path's;
    // `verdict` compares it and probes on if need be.
    for (;; probe.at = (probe.at + 1) & m_mask) {
        const Slot &slot = m_slots[probe.at];
        if (!slot.text)
            return;
        if (slot.bits == probe.bits) {
            __builtin_prefetch(slot.text);
            __builtin_prefetch(slot.record);
            return;
        }
    }
}

RecordVerdict StartVerdicts::verdict(Probe probe, QStringView path, const FileStamp &stamp,
                                     std::int64_t revision) const
{
    RecordVerdict verdict;
    if (m_slots.empty())
        return verdict;
    // From the slot `prepare` stopped at, or the first one: every slot before it held other bits.
    const std::size_t at = slotOf(probe.at, probe.bits, path);
    if (at == kNone)
        return verdict;
    const Slot *found = &m_slots[at];
    // Another stamp leaves every field false, so `unchanged` is false as well, just as for a path
    // with no record.
    if (!(found->record->stamp == stamp))
        return verdict;
    verdict.stampHeld = true;
    verdict.current = found->record->revision == revision;
    verdict.failed = found->record->error.has_value();
    if (verdict.current && !verdict.failed)
        verdict.inSound = (found->size & inSoundBit) != 0;
    return verdict;
}

std::size_t StartVerdicts::slotOf(std::size_t at, std::uint32_t bits, QStringView path) const
{
    for (;; at = (at + 1) & m_mask) {
        const Slot &slot = m_slots[at];
        if (!slot.text)
            return kNone;
        // The length is compared before the text because the view takes `path.size()` characters
        // from the slot, more than a shorter key has. The mask keeps the sound flag out of the
        // length.
        if (slot.bits == bits && (slot.size & ~inSoundBit) == std::uint32_t(path.size())
            && QStringView(slot.text, path.size()) == path)
            return at;
    }
}
