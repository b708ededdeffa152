/*
 * Synthesises short tones on disk and builds a four-sound catalog whose entries point at them.
 * testCatalog first writes the files through writeTestWav, then wraps their paths with testSound,
 * so the listed sounds can be opened and played. Nothing is cached: calling it again with the same
 * folder writes to the same four paths.
 */
#pragma once

#include "Catalog.h"
#include "WavWriter.h"

#include <QString>
#include <cmath>

// Short real audio files for the window tests: 16-bit PCM mono WAV, a decaying tone.
inline bool writeTestWav(const QString &path, double seconds, int rate = 22050, double frequency = 440)
{
    // The cast truncates to whole frames: 0.5 s at 22050 Hz gives 11025.
    return WavWriter::write(path, {rate, 1, WavWriter::Encoding::Int16}, qint64(seconds * rate),
                            [rate, frequency](int, qint64 i) {
                                // The level moves between 0.2 and 1.0, peaking near 0.52 s and
                                // returning to 0.2 near 1.05 s, so a drawn waveform has visible
                                // shape and no silent stretch.
                                const double envelope = 0.2 + 0.8 * std::abs(std::sin(3.0 * double(i) / rate));
                                // The factor keeps the peak at about 0.61 of full scale, so no
                                // sample can overflow 16 bits.
                                return float(20000.0 / 32767.0 * envelope * std::sin(2 * M_PI * frequency * double(i) / rate));
                            });
}

inline Sound testSound(const QString &id, const QString &name, const QString &path, const QString &source,
                       const QString &category, const QStringList &tags = {})
{
    Sound sound;
    sound.id = id;
    sound.name = name;
    sound.path = path;
    sound.source = source;
    sound.category = category;
    sound.tags = tags;
    return sound;
}

// A small catalog in the shape of the shipped one; its sounds are real files under `folder`.
inline Catalog testCatalog(const QString &folder)
{
    Catalog catalog;
    catalog.categories = {
        {QStringLiteral("转场与掠过"), QStringLiteral("转场 掠过 whoosh transition")},
        {QStringLiteral("上升与反转"), QStringLiteral("上升 反转 riser")},
        {QStringLiteral("拟音与动作"), QStringLiteral("拟音 脚步 foley footsteps")},
        {QStringLiteral("自然与环境"), QStringLiteral("自然 环境 雨声 nature")},
    };
    const QString a = folder + QStringLiteral("/whoosh.wav");
    const QString b = folder + QStringLiteral("/steps.wav");
    const QString c = folder + QStringLiteral("/riser.wav");
    const QString d = folder + QStringLiteral("/rain.wav");
    writeTestWav(a, 0.6, 22050, 660);
    writeTestWav(b, 0.9, 22050, 220);
    writeTestWav(c, 1.2, 22050, 330);
    writeTestWav(d, 0.8, 22050, 520);
    // Each item's category must repeat a name from the list above exactly. riser-1 takes the
    // default empty tag list, and two items share the source Dunmere.
    catalog.items = {
        testSound(QStringLiteral("whoosh-1"), QStringLiteral("Whoosh 1 短促掠过"), a, QStringLiteral("Dunmere"),
                  QStringLiteral("转场与掠过"), {QStringLiteral("短促")}),
        testSound(QStringLiteral("steps-1"), QStringLiteral("木地板脚步 慢走"), b, QStringLiteral("Foley Lab"),
                  QStringLiteral("拟音与动作"), {QStringLiteral("室内")}),
        testSound(QStringLiteral("riser-1"), QStringLiteral("Riser 上升 8s"), c, QStringLiteral("Dunmere"),
                  QStringLiteral("上升与反转")),
        testSound(QStringLiteral("rain-1"), QStringLiteral("rain on roof"), d, QStringLiteral("下载"),
                  QStringLiteral("自然与环境"), {QStringLiteral("Field")}),
    };
    return catalog;
}
