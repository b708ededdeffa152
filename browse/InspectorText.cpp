/*
 * Builds the inspector's texts in two passes. of() first fills them from the selected sound, or
 * from the state of the list when there is none; a note then overwrites the hint and, for some
 * kinds, the tool tip as well. A note leaves the title and the metadata as the first pass made
 * them.
 */
#include "InspectorText.h"

#include "SoundFilter.h"
#include "TimeText.h"

#include <QStringList>

namespace InspectorText {

namespace {
const QString noSelectionTitle = QStringLiteral("选择一条音效试听");
const QString noSelectionMetadata = QStringLiteral("单击列表选中音效，再按空格播放。");
const QString noSelectionHint = QStringLiteral("可以从列表拖动原文件，也可在文件管理器中显示。");

// What the scan learnt of the file, the parts it knows: "0:01.24 · OGG · 44.1 kHz · 立体声".
QString factsLine(const SoundFacts &facts)
{
    QStringList parts;
    if (facts.duration)
        parts.append(TimeText::format(*facts.duration));
    if (!facts.format.isEmpty())
        parts.append(facts.format);
    // Six significant digits without trailing zeros: 44100 gives "44.1 kHz" and 48000 gives "48
    // kHz". A rate of 0 adds no part.
    if (facts.sampleRate > 0)
        parts.append(QString::number(facts.sampleRate / 1000.0, 'g', 6) + QStringLiteral(" kHz"));
    if (facts.channels == 1)
        parts.append(QStringLiteral("单声道"));
    else if (facts.channels == 2)
        parts.append(QStringLiteral("立体声"));
    else if (facts.channels > 2)
        parts.append(QStringLiteral("%1 声道").arg(facts.channels));
    return parts.join(QStringLiteral(" · "));
}
} // namespace

QString playbackFailedText()
{
    return QStringLiteral("无法试听此文件，可在文件管理器中显示后检查格式或位置。");
}

QString copyFailedText()
{
    return QStringLiteral("无法复制路径：桌面没有提供剪贴板。");
}

QString abbreviatingHome(const QString &path, const QString &home)
{
    if (path == home)
        return QStringLiteral("~");
    // The slash after home keeps sibling folders out: with home "/home/a", "/home/a/x.wav" becomes
    // "~/x.wav" but "/home/ab/x.wav" stays whole. An empty home would otherwise match every
    // absolute path.
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString metadataLine(const Sound &sound)
{
    QStringList parts{sound.category, sound.source};
    const QString facts = factsLine(sound.facts);
    // Empty facts are left out, or the join would put two separators next to each other.
    if (!facts.isEmpty())
        parts.append(facts);
    return (parts + sound.tags).join(QStringLiteral("  ·  "));
}

Texts of(const Input &input)
{
    Texts texts;
    if (input.sound) {
        texts.title = input.sound->name;
        texts.metadata = metadataLine(*input.sound);
        texts.hint = abbreviatingHome(input.path, input.home);
        texts.hintToolTip = input.path;
    } else {
        const ListState &list = input.list;
        texts.title = SoundFilter::emptyStateTitle(list.libraryItems, list.results, list.queryWords)
                          .value_or(noSelectionTitle);
        texts.metadata = noSelectionMetadata;
        // The tool tip stays empty here, as there is no file to name.
        texts.hint = noSelectionHint;
    }
    if (!input.note)
        return texts;
    switch (input.note->kind) {
    case Note::Kind::playbackFailed:
        // The tool tip takes the note too, so the path is not shown until the note is gone.
        texts.hint = texts.hintToolTip = playbackFailedText();
        break;
    case Note::Kind::outputMissing:
    case Note::Kind::clipFailed:
        texts.hint = texts.hintToolTip = input.note->detail;
        break;
    // What the clipboard got is told; the tool tip keeps naming the file.
    case Note::Kind::copied:
        texts.hint = QStringLiteral("已复制  ") + input.note->detail;
        break;
    case Note::Kind::copyFailed:
        texts.hint = copyFailedText();
        break;
    }
    return texts;
}

} // namespace InspectorText
