/*
 * Ties a mapped copy of the library state to the library.json and the journal prefix it was made
 * from. write() records the store's size, modification time and checksum, and a checksum of the
 * journal bytes the state includes; read() accepts the copy while size, time and journal prefix
 * still match, so a start need not checksum library.json. Both go through identify() and
 * checksumOfStart(), which makes their results comparable. The stop flag ends a checksum early and
 * is handed on to SnapshotWriter.
 */
#include "StateSnapshot.h"

#include "Checksum64.h"
#include "HeapRoom.h"
#include "SnapshotWriter.h"
#include "StoreJournal.h"
#include "SystemErrorText.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The checksum of the first `length` bytes of the file at `path`; nothing when it is shorter or
// cannot be read.
std::optional<uint64_t> checksumOfStart(const QString &path, qint64 length, const std::atomic<bool> *stop = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<char> buffer(std::size_t(1) << 20);
    Checksum64 sum;
    qint64 done = 0;
    bool whole = true;
    while (done < length) {
        // Looked at once per block, so a stop waits for one read of at most 1 MiB. The caller gets
        // nothing, as for a file that is too short.
        if (stop && stop->load(std::memory_order_relaxed)) {
            whole = false;
            break;
        }
        // With `length` 2,500,000 and full reads, the blocks are 1,048,576, 1,048,576 and 402,848
        // bytes.
        const std::size_t wanted = std::size_t(std::min<qint64>(length - done, qint64(buffer.size())));
        const ssize_t got = ::pread(fd, buffer.data(), wanted, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            whole = false;
            break;
        }
        sum.add(buffer.data(), std::size_t(got));
        done += got;
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return sum.value();
}

} // namespace

QString StateSnapshot::pathFor(const QString &store)
{
    return store + QStringLiteral(".snapshot");
}

std::optional<StateSnapshot::StoreIdentity> StateSnapshot::identify(const QString &store)
{
    struct stat info {};
    if (::stat(QFile::encodeName(store).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // One number for the whole time: 5 s and 7 ns become 5,000,000,007.
    return StoreIdentity{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::optional<StateSnapshot::Start> StateSnapshot::read(const QString &store, QString *why)
{
    const std::optional<StoreIdentity> identity = identify(store);
    if (!identity) {
        if (why)
            *why = QStringLiteral("没有 library.json。");
        return std::nullopt;
    }
    const QString journal = StoreJournal::pathOf(store);
    // The cheap comparisons come first; the journal is read when they hold. Its bytes after
    // `journalLength` are not looked at, so a journal that has grown since still matches.
    const auto madeFromThese = [&](const SnapshotLayout::Origin &origin) {
        if (origin.storeSize != identity->size || origin.storeModifiedNs != identity->modifiedNs || origin.journalLength < 0)
            return false;
        // A journal that is missing or too short gives no checksum, which equals no recorded one.
        // With length 0 the journal need not exist.
        return origin.journalLength == 0 || checksumOfStart(journal, origin.journalLength) == origin.journalChecksum;
    };
    std::optional<SnapshotView> view = SnapshotView::open(pathFor(store), madeFromThese, why);
    if (!view)
        return std::nullopt;
    std::optional<AudioState> state = view->stateWithoutRecords(why);
    if (!state)
        return std::nullopt;
    // Taken before the view is moved from: the braces below are evaluated left to right.
    const qint64 journalLength = view->origin().journalLength;
    return Start{std::move(*state), std::move(*view), journalLength};
}

std::optional<QString> StateSnapshot::write(const QString &store, const AudioState &state, qint64 journalLength,
                                            const std::optional<StoreIdentity> &readFrom, const std::atomic<bool> *stop)
{
    const std::optional<StoreIdentity> before = identify(store);
    if (!before)
        return systemErrorText(ENOENT);
    // Otherwise a state read from the old file would be filed under the new one's identity, and
    // read() would accept it.
    if (readFrom && *readFrom != *before)
        return QStringLiteral("library.json 已被替换，快照不再写入。");
    SnapshotLayout::Origin origin;
    origin.storeSize = before->size;
    origin.storeModifiedNs = before->modifiedNs;
    const std::optional<uint64_t> storeChecksum = checksumOfStart(store, before->size, stop);
    // Replaced while it was read: the checksum would name neither file.
    if (!storeChecksum || identify(store) != before)
        return QStringLiteral("library.json 已被替换，快照不再写入。");
    origin.storeChecksum = *storeChecksum;
    origin.journalLength = journalLength;
    // At 0 the journal checksum keeps its default, which read() does not compare.
    if (journalLength > 0) {
        const std::optional<uint64_t> journalChecksum = checksumOfStart(StoreJournal::pathOf(store), journalLength, stop);
        if (!journalChecksum)
            return QStringLiteral("日志比快照包含的更短，快照不再写入。");
        origin.journalChecksum = *journalChecksum;
    }
    std::optional<QString> failure = SnapshotWriter::write(pathFor(store), state, origin, stop);
    // The look-ups it built (hundreds of megabytes for a large library) are free again, but
    // malloc keeps what their small blocks held.
    HeapRoom::giveBackFreed();
    return failure;
}
