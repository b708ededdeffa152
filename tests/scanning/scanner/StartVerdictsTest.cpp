/*
 * Checks the lookup built once from a pass's starting records and sounds, which tells for a path
 * and stamp whether a record holds that stamp, is current, failed, and belongs to a sound. Small
 * builders make the stamps, sounds and records, and a table of cases lists the expected answers.
 * Each case is asked both in a single call and in steps, where begin gives a probe, prepare takes
 * it and verdict finishes with it; both ways must agree.
 */
#include "StartVerdicts.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// The modification time is fixed, so two stamps differ only if their sizes do.
FileStamp stampOf(std::int64_t size)
{
    FileStamp stamp;
    stamp.size = size;
    stamp.modified = 1000;
    return stamp;
}

Sound soundAt(const QString &path, QStringList alternates = {})
{
    Sound sound;
    sound.id = QStringLiteral("id:") + path;
    sound.path = path;
    sound.alternates = std::move(alternates);
    return sound;
}

// Every record has the same digest, so only path, stamp, revision and error tell records apart.
ScanRecord record(std::int64_t size, std::int64_t revision, bool failed = false)
{
    ScanRecord r;
    r.stamp = stampOf(size);
    r.digest = QString(64, QLatin1Char('a'));
    r.revision = revision;
    if (failed)
        r.error = QStringLiteral("无法解码");
    return r;
}

struct VerdictCase {
    const char *path;
    std::int64_t size;       // of the stamp the walk found
    // The last three are expected true only where stampHeld is: a path without a record, or with
    // another stamp, answers false throughout, even if a sound has it.
    bool stampHeld, current, failed, inSound;
};

// Paths of one tree: equal lengths, a long shared prefix, one a prefix of another.
TEST(StartVerdicts, AnswersAsTheRecordsAndSoundPathsSay)
{
    QHash<QString, ScanRecord> records;
    QList<Sound> sounds;
    const QString base = QStringLiteral("/音效/group01/folder01/");
    for (int i = 0; i < 2000; ++i) {
        const QString path = base + QStringLiteral("file%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        records.insert(path, record(i, 3));
        // Every record gets its index as size, and only even indexes get a sound: file00010.wav is
        // in one, file00011.wav is not.
        if (i % 2 == 0)
            sounds.append(soundAt(path));
    }
    records.insert(base + QStringLiteral("old.wav"), record(7, 2));
    sounds.append(soundAt(base + QStringLiteral("old.wav")));
    records.insert(base + QStringLiteral("bad.wav"), record(8, 3, true));
    records.insert(base + QStringLiteral("x.wav"), record(9, 3));
    // An alternate belongs to its sound as much as the sound's own path.
    sounds.append(soundAt(base + QStringLiteral("only-a-sound.wav"), {base + QStringLiteral("x.wav")}));

    const StartVerdicts verdicts(records, sounds);
    const VerdictCase cases[] = {
        {"file00010.wav", 10, true, true, false, true},    // a sound's path, unchanged
        {"file00011.wav", 11, true, true, false, false},   // recorded, in no sound
        {"file00010.wav", 11, false, false, false, false}, // another stamp
        {"file99999.wav", 10, false, false, false, false}, // never recorded
        {"old.wav", 7, true, false, false, false},         // recorded under older rules
        {"bad.wav", 8, true, true, true, false},           // a failure
        {"x.wav", 9, true, true, false, true},
        {"x.wa", 9, false, false, false, false},           // a prefix of a key
        {"only-a-sound.wav", 0, false, false, false, false},
    };
    for (const VerdictCase &c : cases) {
        const QString path = base + QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        // The probe must be made for the same path that verdict is then given.
        for (const bool inSteps : {false, true}) {
            RecordVerdict v;
            if (inSteps) {
                StartVerdicts::Probe probe = verdicts.begin(path);
                verdicts.prepare(probe);
                // The 3 is the rule revision asked about; old.wav was recorded under 2, so its
                // stamp is held but it is not current.
                v = verdicts.verdict(probe, path, stampOf(c.size), 3);
            } else {
                v = verdicts.verdict(path, stampOf(c.size), 3);
            }
            EXPECT_EQ(v.stampHeld, c.stampHeld);
            EXPECT_EQ(v.current, c.current);
            EXPECT_EQ(v.failed, c.failed);
            EXPECT_EQ(v.inSound, c.inSound);
        }
    }
}

// With no records at all, the steps must still run and find nothing, although a sound has the
// path.
TEST(StartVerdicts, NoRecordsKnowsNothing)
{
    const StartVerdicts verdicts({}, {soundAt(QStringLiteral("/a.wav"))});
    StartVerdicts::Probe probe = verdicts.begin(QStringLiteral("/a.wav"));
    verdicts.prepare(probe);
    EXPECT_FALSE(verdicts.verdict(probe, QStringLiteral("/a.wav"), stampOf(1), 0).stampHeld);
}

} // namespace
