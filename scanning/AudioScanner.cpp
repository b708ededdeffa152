#include "AudioScanner.h"

#include "ReadAhead.h"
#include "ScanHelpers.h"

#include <QThread>

AudioScanner::AudioScanner(ScanRequest request, const AudioState &snapshot, QList<Category> categories,
                           QString downloads)
    : m_inspection(std::move(request), snapshot, std::move(categories)), m_downloads(std::move(downloads))
{
}

AudioScanner::~AudioScanner() = default;

int AudioScanner::defaultWorkers()
{
    // Opening a file with the decoder and hashing it cost far more than walking to it: one file
    // read on the pass's thread and another on a helper keep two cores busy.
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

ScanOutput AudioScanner::run(const std::function<void(qint64)> &progress)
{
    m_seen.clear();
    m_seenUnreadable.clear();
    m_progress = &progress;
    m_inspection.setControl(m_control.get());
    if (m_workers > 1) {
        m_helpers = std::make_unique<ScanHelpers>(m_workers - 1);
        m_readAhead = std::make_unique<ReadAhead>(*m_helpers, *m_control);
    }
    {
        FolderWalk walk(m_inspection.startVerdicts(), m_inspection.revision(), *m_control, m_helpers.get());
        for (const QString &folder : m_inspection.request().folders) {
            if (m_control->stopRequested())
                break;
            m_source = sourceLabel(folder);
            walk.walk(folder, *this);
        }
        applyWalked(true);
        // The helpers end their task in hand, if any, and begin no other; the walk's tasks refer to
        // the walk, the read-ahead's to the read-ahead.
        m_helpers.reset();
        m_readAhead.reset();
    }
    m_progress = nullptr;
    if (m_control->stopRequested()) {
        m_stopped = true;
        return {};
    }
    return m_inspection.output();
}

void AudioScanner::file(EntryLook look)
{
    const QString &path = look.path;
    const QByteArray &bytes = look.bytes;
    const bool valid = look.valid;
    // Overlapping folders reach a file more than once; it is looked at only the first time.
    // One folder alone never does, since no link is followed.
    if (m_inspection.request().folders.size() > 1) {
        const qsizetype before = m_seen.size() + m_seenUnreadable.size();
        if (valid)
            m_seen.insert(path);
        else
            m_seenUnreadable.insert(bytes);
        if (m_seen.size() + m_seenUnreadable.size() == before)
            return;
    }
    WalkedFile met{Entry{path, bytes, std::move(look.prefetched), look.recorded, std::nullopt}, look.ext, m_source,
                   valid};
    if (valid && m_readAhead && m_inspection.worthReadingAhead(met.entry)) {
        m_readAhead->push({path, m_inspection.rulesReadMetadata()});
        met.readAhead = true;
    } else if (m_walked.empty()) {
        // Nothing met before it is waiting: its turn is now.
        applyFile(met);
        return;
    }
    m_walked.push_back(std::move(met));
    applyWalked(false);
}

void AudioScanner::folderProblem(const QString &path, const QString &message)
{
    m_walked.push_back(FolderLine{path, message});
}

// Applies what the walk met, oldest first: every entry whose reading is in, and the oldest ones
// (waiting for them) while more than the window are queued, or all of them at the end of the walk.
// Without read-ahead each entry is applied as soon as it is met.
void AudioScanner::applyWalked(bool all)
{
    const std::size_t window = m_readAhead ? readAheadWindow : 0;
    while (!m_walked.empty()) {
        if (m_control->stopRequested())
            return;
        const auto *file = std::get_if<WalkedFile>(&m_walked.front());
        const bool ready = !file || !file->readAhead || m_readAhead->frontReady();
        if (!all && !ready && m_walked.size() <= window)
            return;
        Walked next = std::move(m_walked.front());
        m_walked.pop_front();
        apply(std::move(next));
    }
}

void AudioScanner::apply(Walked walked)
{
    if (const auto *line = std::get_if<FolderLine>(&walked))
        m_inspection.failLine(line->path, line->message);
    else
        applyFile(std::get<WalkedFile>(walked));
}

void AudioScanner::applyFile(WalkedFile &file)
{
    if (!m_control->beginFile())
        return;
    const qint64 scanned = m_inspection.countFile();
    if (scanned % 25 == 0 && m_progress && *m_progress)
        (*m_progress)(scanned);
    if (!file.valid) {
        // A name that is not UTF-8 has no text that leads back to the file: it is reported with
        // a readable form of its path and never becomes a record or a sound.
        m_inspection.failLine(file.entry.path, QStringLiteral("文件名不是有效的 UTF-8 文本。"));
        return;
    }
    if (file.readAhead)
        file.entry.reading = m_readAhead->takeFront();
    m_inspection.inspect(file.entry, file.ext, file.source);
}

QString AudioScanner::sourceLabel(const QString &folder) const
{
    if (folder == m_downloads)
        return QStringLiteral("下载");
    // The last path component, as a file URL names it: trailing slashes do not count.
    QString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}
