/*
 * Keeps a log of checksummed frames beside a store file and lays its changes over that file's
 * state on loading. frame() and parseFrame() are the two sides of one format; replay() walks the
 * frames up to the first that does not hold and reports where the good part ends.
 * JournalFile::resume() takes that offset, and append() writes there instead of at the file's end,
 * moving it on after a successful sync. resume() or startEmpty() has to come before append().
 * generationOf() reads the name that decides whether a journal belongs to a store.
 */
#include "StoreJournal.h"

#include "StateCoding.h"
#include "StateDelta.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoreJournal {
namespace {

constexpr qint64 frameHead = 8;
// No change comes near this; a length beyond it is damage, not a frame to wait for.
constexpr quint32 largestBody = 1u << 30;
// The end of library.json that names its journal: ,"journal":"<generation>"}
constexpr std::string_view generationKey = R"(,"journal":")";

// The common reflected CRC-32, one table step per byte: "123456789" gives 0xCBF43926, no bytes
// give 0.
quint32 crc32(const char *data, qint64 size)
{
    // Built on the first call. The language guards this initialization, so replays on several
    // threads can share the table.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Goes through unsigned char, as a signed byte from 0x80 up would spread its sign over the higher
// bits. 2C 01 00 00 gives 300.
quint32 readLittle(const char *at)
{
    const auto *u = reinterpret_cast<const unsigned char *>(at);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

void writeLittle(char *at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

// Reads `length` bytes at `offset`, fewer only at the end of the file; -1 with errno on failure.
qint64 readAt(int fd, char *to, qint64 length, qint64 offset)
{
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, to + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Returns 0 or the errno. A failure can leave part of the data in the file; startEmpty() then
// deletes the file and append() truncates it.
int writeAt(int fd, const char *data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(length), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        data += n;
        offset += n;
        length -= n;
    }
    return 0;
}

// One frame parsed from `bytes` at `at`: its kind and text, or nothing with why not.
struct Parsed {
    bool ok = false;
    Kind kind = Kind::change;
    QByteArray text;
    qint64 size = 0;
    QString problem;
};

Parsed parseFrame(const QByteArray &bytes, qint64 at)
{
    Parsed parsed;
    const qint64 left = bytes.size() - at;
    if (left < frameHead) {
        parsed.problem = QStringLiteral("不完整");
        return parsed;
    }
    const quint32 length = readLittle(bytes.constData() + at);
    const quint32 checksum = readLittle(bytes.constData() + at + 4);
    // Length 0 has to be refused here: a tail of zeros would otherwise pass, since the checksum of
    // an empty body is 0 too, and body[0] would lie outside the frame. With 20 bytes left, a
    // length of 12 fits and 13 does not.
    if (length == 0 || length > largestBody || qint64(length) > left - frameHead) {
        parsed.problem = QStringLiteral("不完整");
        return parsed;
    }
    const char *body = bytes.constData() + at + frameHead;
    if (crc32(body, length) != checksum) {
        parsed.problem = QStringLiteral("校验失败");
        return parsed;
    }
    const char kind = body[0];
    if (kind != char(Kind::header) && kind != char(Kind::change) && kind != char(Kind::folded)) {
        parsed.problem = QStringLiteral("类型未知");
        return parsed;
    }
    parsed.ok = true;
    parsed.kind = Kind(kind);
    // A copy without the kind byte, so the text outlives `bytes`.
    parsed.text = QByteArray(body + 1, length - 1);
    parsed.size = frameHead + length;
    return parsed;
}

// Makes a rename in the folder last through a crash. Failures are not reported.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString pathOf(const QString &store)
{
    return store + QStringLiteral(".journal");
}

QString generationOf(const QString &store)
{
    // O_NONBLOCK keeps a FIFO at this path from holding up the open until a writer comes; the
    // check for a regular file then turns it away.
    const int fd = ::open(QFile::encodeName(store).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QString();
    struct stat info {};
    QByteArray tail;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Ample for a name from newGeneration(): the key's 12 bytes, 36 characters and the closing
        // quote and brace make 50.
        const qint64 length = std::min<qint64>(info.st_size, 512);
        tail.resize(length);
        const qint64 got = readAt(fd, tail.data(), length, info.st_size - length);
        tail.resize(std::max<qint64>(got, 0));
    }
    ::close(fd);

    qsizetype end = tail.size();
    while (end > 0 && (tail.at(end - 1) == ' ' || tail.at(end - 1) == '\n' || tail.at(end - 1) == '\r' || tail.at(end - 1) == '\t'))
        --end;
    if (end < 2 || tail.at(end - 1) != '}' || tail.at(end - 2) != '"')
        return QString();
    const std::string_view text(tail.constData(), size_t(end - 2));
    const size_t key = text.rfind(generationKey);
    if (key == std::string_view::npos)
        return QString();
    const std::string_view name = text.substr(key + generationKey.size());
    // A quote means that the key found is not the last one: `,"journal":"a","x":"b"}` would give
    // `a","x":"b`. A backslash would need unescaping, which is not done here.
    if (name.empty() || name.find_first_of("\"\\") != std::string_view::npos)
        return QString();
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString newGeneration()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The length and the checksum both cover the kind byte, so damage to it is noticed. The text "ab"
// gives length 3 and a frame of 11 bytes.
QByteArray frame(Kind kind, const QByteArray &text)
{
    QByteArray bytes(frameHead + 1 + text.size(), Qt::Uninitialized);
    bytes[frameHead] = char(kind);
    std::memcpy(bytes.data() + frameHead + 1, text.constData(), size_t(text.size()));
    // The body has to be in place before its checksum is taken.
    const quint32 length = quint32(1 + text.size());
    writeLittle(bytes.data(), length);
    writeLittle(bytes.data() + 4, crc32(bytes.constData() + frameHead, length));
    return bytes;
}

Replay replay(const QString &path, const QString &generation, AudioState &state, qint64 from)
{
    Replay result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.errorNumber = errno;
        result.outcome = errno == ENOENT || errno == ENOTDIR ? Replay::Outcome::absent : Replay::Outcome::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        result.errorNumber = errno ? errno : EINVAL;
        ::close(fd);
        result.outcome = Replay::Outcome::unreadable;
        return result;
    }
    result.fileLength = info.st_size;

    // The header, then everything from where the reading starts.
    QByteArray head(frameHead, Qt::Uninitialized);
    qint64 got = readAt(fd, head.data(), frameHead, 0);
    // When this gives 0 or more than 4096, `head` stays at 8 bytes and parseFrame() refuses it
    // whatever it holds: no body can follow. The bound also keeps a damaged length from asking for
    // a huge buffer.
    quint32 headLength = got == frameHead ? readLittle(head.constData()) : 0;
    if (headLength > 0 && headLength <= 4096) {
        head.resize(frameHead + headLength);
        got = readAt(fd, head.data() + frameHead, headLength, frameHead);
        head.resize(frameHead + std::max<qint64>(got, 0));
    }
    const Parsed header = parseFrame(head, 0);
    if (!header.ok || header.kind != Kind::header) {
        ::close(fd);
        result.errorNumber = got < 0 ? errno : 0;
        result.outcome = Replay::Outcome::unreadable;
        return result;
    }
    result.generation = QString::fromUtf8(header.text);
    result.headerLength = header.size;
    // A journal of another library.json is read whole, to tell a folded one from a lost one.
    const qint64 readFrom = result.generation == generation ? std::max(from, header.size) : header.size;
    if (readFrom > result.fileLength) {
        // Shorter than where the reading was to start: not the journal the offset was taken from.
        ::close(fd);
        // droppedBytes() is 0 here, so tailProblem alone tells of the mismatch.
        result.validLength = result.fileLength;
        result.tailProblem = QStringLiteral("日志比起点短");
        result.outcome = Replay::Outcome::replayed;
        return result;
    }
    QByteArray bytes(std::max<qint64>(result.fileLength - readFrom, 0), Qt::Uninitialized);
    got = readAt(fd, bytes.data(), bytes.size(), readFrom);
    // Saved first, as close() may change errno.
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        result.errorNumber = readError;
        result.outcome = Replay::Outcome::unreadable;
        return result;
    }
    // The file may have been cut shorter since its length was taken.
    bytes.resize(got);

    const bool apply = result.generation == generation;
    result.outcome = apply ? Replay::Outcome::replayed : Replay::Outcome::otherBase;
    qint64 at = 0;
    while (at < bytes.size()) {
        const Parsed parsed = parseFrame(bytes, at);
        if (!parsed.ok) {
            result.tailProblem = parsed.problem;
            break;
        }
        if (parsed.kind == Kind::header) {
            result.tailProblem = QStringLiteral("结构错误");
            break;
        }
        if (parsed.kind == Kind::change) {
            if (apply) {
                QString error;
                const std::optional<StateDelta> delta = StateDelta::decode(parsed.text, &error);
                // Leaving the loop before `at` moves keeps this frame out of validLength and out
                // of the count.
                if (!delta || !delta->applyTo(state, &error)) {
                    result.tailProblem = error;
                    break;
                }
            }
            // Counted for a journal of another base too, though nothing is applied then.
            ++result.changes;
            // A change after a "folded" frame shows that the journal stayed in use, as when
            // writing the new library.json failed; the note no longer holds.
            result.foldedInto.clear();
        } else {
            result.foldedInto = QString::fromUtf8(parsed.text);
        }
        at += parsed.size;
    }
    // An offset in the file, not in `bytes`: from 45, good frames of 30 and 50 bytes give 125.
    result.validLength = readFrom + at;
    return result;
}

std::optional<AudioState> readStore(const QString &store, QString *error)
{
    int errorNumber = 0;
    std::optional<AudioState> state = readState(store, error, &errorNumber);
    if (!state) {
        if (errorNumber != 0 && error)
            *error = systemErrorText(errorNumber);
        return std::nullopt;
    }
    // A journal that is absent or of another base leaves library.json's own state as the result.
    replay(pathOf(store), generationOf(store), *state);
    return state;
}

JournalFile::~JournalFile()
{
    close();
}

void JournalFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_usable = false;
}

// Touches no file: the journal is opened, and its tail cut, by the first append, so a missing file
// shows up there.
void JournalFile::resume(const QString &path, const QString &generation, qint64 validLength, int changes, bool tailToCut)
{
    close();
    m_path = path;
    m_generation = generation;
    m_length = validLength;
    m_changes = changes;
    m_cutBack = tailToCut;
    m_usable = true;
}

bool JournalFile::inPlace() const
{
    // With nothing open yet, no descriptor can have lost its name; open() will go by the path.
    if (m_fd < 0)
        return true;
    struct stat held {};
    struct stat named {};
    // Device and inode together identify a file, so a different file renamed over the path is
    // noticed even if its content is the same.
    return ::fstat(m_fd, &held) == 0 && ::stat(QFile::encodeName(m_path).constData(), &named) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::optional<QString> JournalFile::open()
{
    if (m_fd >= 0)
        return std::nullopt;
    // No O_CREAT: a journal that has gone is an error, since a file made here would lack its
    // header.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0)
        return systemErrorText(errno);
    return std::nullopt;
}

std::optional<QString> JournalFile::startEmpty(const QString &path, const QString &generation)
{
    // Also clears m_usable, which stays false on each failing return below.
    close();
    m_path = path;
    m_generation = generation;
    m_changes = 0;
    m_cutBack = false;

    const QByteArray header = frame(Kind::header, generation.toUtf8());
    // In the journal's own folder, because rename() cannot cross file systems.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemErrorText(errno);
    int failure = writeAt(fd, header.constData(), header.size(), 0);
    // Synced before the rename; otherwise a crash could leave the journal's name on a file without
    // its header.
    if (failure == 0 && ::fdatasync(fd) != 0)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::close(fd);
        ::unlink(temporary.constData());
        return systemErrorText(failure);
    }
    syncFolderOf(path);
    // The descriptor now names the journal: appends go on through it.
    m_fd = fd;
    m_length = header.size();
    m_usable = true;
    return std::nullopt;
}

std::optional<QString> JournalFile::append(Kind kind, const QByteArray &text)
{
    if (!m_usable)
        return systemErrorText(EBADF);
    if (std::optional<QString> failure = open()) {
        close();
        return failure;
    }
    // Without the cut, a frame of 30 bytes written at 125 over a torn tail of 40 would leave 10
    // stale bytes after it, where the next frame is looked for.
    if (m_cutBack) {
        if (::ftruncate(m_fd, off_t(m_length)) != 0) {
            const int failure = errno;
            close();
            return systemErrorText(failure);
        }
        m_cutBack = false;
    }
    const QByteArray bytes = frame(kind, text);
    int failure = writeAt(m_fd, bytes.constData(), bytes.size(), m_length);
    if (failure == 0 && ::fdatasync(m_fd) != 0)
        failure = errno;
    if (failure != 0) {
        // What was written of the frame must not stay where the next one goes, nor hide it.
        if (::ftruncate(m_fd, off_t(m_length)) != 0 || ::fdatasync(m_fd) != 0)
            close();
        return systemErrorText(failure);
    }
    // Moved after the sync, so a failed append leaves the old end as the place for the next frame.
    m_length += bytes.size();
    // A "folded" frame makes the journal longer but is no change.
    if (kind == Kind::change)
        ++m_changes;
    return std::nullopt;
}

} // namespace StoreJournal
