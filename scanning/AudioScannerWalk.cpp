#include "AudioScanner.h"

#include "SystemErrorText.h"
#include "ListingLooks.h"
#include "ReadAhead.h"
#include "ScanHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Directory {
    int fd = -1;
    explicit Directory(int descriptor) : fd(descriptor) {}
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    ~Directory()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads every entry of a directory, leaving out "." and ".." and hidden names, sorted by the
// bytes of their names: code-point order for UTF-8, so the walk never depends on the file system.
int listChildren(int fd, std::vector<AudioScanner::Child> &children)
{
    alignas(8) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.')
                continue;
            children.push_back({QByteArray(entry->d_name), entry->d_type});
        }
    }
    std::sort(children.begin(), children.end(), [](const AudioScanner::Child &a, const AudioScanner::Child &b) {
        return a.name < b.name;
    });
    return 0;
}

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode do not round-trip through text.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The accepted extension of a file name in lower case, or an empty text. Compared as bytes, since
// this runs for every name in the tree.
QString acceptedExtension(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    const qsizetype length = dot < 0 ? 0 : name.size() - dot - 1;
    if (length < 2 || length > 4)
        return {};
    char lower[5] = {};
    for (qsizetype i = 0; i < length; ++i) {
        const char c = name.at(dot + 1 + i);
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    for (const QString &ext : AudioScanner::extensions) {
        if (ext.size() == length && QLatin1StringView(lower, length) == ext)
            return ext;
    }
    return {};
}

QByteArray joined(const QByteArray &prefix, const QByteArray &name)
{
    // Made at its size and filled by copying: this runs for every entry of the tree.
    const qsizetype slash = prefix.endsWith('/') ? 0 : 1;
    QByteArray path(prefix.size() + slash + name.size(), Qt::Uninitialized);
    char *out = path.data();
    std::memcpy(out, prefix.constData(), size_t(prefix.size()));
    if (slash)
        out[prefix.size()] = '/';
    std::memcpy(out + prefix.size() + slash, name.constData(), size_t(name.size()));
    return path;
}

// A folder as a helper sees it: a descriptor and a listing of its own, which stay valid as long as
// the helper needs them, however soon the walk leaves the folder.
struct SharedFolder {
    int fd = -1;
    std::vector<AudioScanner::Child> children;
    QByteArray prefix;

    static std::shared_ptr<const SharedFolder> of(int fd, const std::vector<AudioScanner::Child> &children,
                                                  const QByteArray &prefix)
    {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return nullptr;
        auto folder = std::make_shared<SharedFolder>();
        folder->fd = copy;
        folder->children = children;
        folder->prefix = prefix;
        return folder;
    }
    ~SharedFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void AudioScanner::walkFolder(const QString &folder, const QString &source, const Progress &progress)
{
    const QByteArray root = folder.toUtf8();
    // The chosen folder itself may be a symbolic link (a Downloads folder often is); below it
    // no link is ever followed.
    struct stat info {};
    if (::stat(root.constData(), &info) != 0) {
        folderLine(folder, systemErrorText(errno));
        return;
    }
    // A path that is there but is no folder says so, rather than that nothing is there.
    if (!S_ISDIR(info.st_mode)) {
        folderLine(folder, systemErrorText(ENOTDIR));
        return;
    }
    // Its listing must be readable.
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        folderLine(folder, systemErrorText(errno));
        return;
    }
    Directory directory(fd);
    std::vector<Child> children;
    if (const int error = listChildren(directory.fd, children); error != 0) {
        folderLine(folder, systemErrorText(error));
        return;
    }
    // Walking it takes more than its names: every entry is looked up in it, which needs search
    // permission. A folder whose names can be listed but not looked up cannot be walked.
    if (!searchable(directory.fd)) {
        folderLine(folder, QStringLiteral("无法枚举目录。"));
        return;
    }
    walkChildren(directory.fd, children, root, true, source, progress);
}

void AudioScanner::walkDirectory(int fd, const QByteArray &prefix, bool validPrefix, const QString &source,
                                 const Progress &progress)
{
    std::vector<Child> children;
    if (const int error = listChildren(fd, children); error != 0) {
        folderLine(QString::fromUtf8(prefix), systemErrorText(error));
        return;
    }
    walkChildren(fd, children, prefix, validPrefix, source, progress);
}

void AudioScanner::walkChildren(int fd, const std::vector<Child> &children, const QByteArray &prefix,
                                bool validPrefix, const QString &source, const Progress &progress)
{
    // A helper looks up the far end of a large folder while the walk works through the near end,
    // with a descriptor and a listing of its own. Helpers are joined before the pass returns, so
    // they may use the scanner's state from when the pass began.
    std::shared_ptr<ListingLooks> shared;
    if (m_helpers && children.size() >= sharedListing) {
        if (auto folder = SharedFolder::of(fd, children, prefix)) {
            shared = std::make_shared<ListingLooks>(children.size(), [this, folder, validPrefix](std::size_t index) {
                return lookUp(folder->fd, folder->children[index], folder->prefix, validPrefix);
            });
            m_helpers->post([shared, control = m_control] { shared->takeFromTheBack(*control); });
        }
    }
    for (std::size_t index = 0; index < children.size(); ++index) {
        if (m_control->stopRequested())
            return;
        const Child &child = children[index];
        EntryLook entry = shared ? shared->take(index) : lookUp(fd, child, prefix, validPrefix);
        const bool valid = entry.valid;
        if (entry.type != DT_DIR) {
            if (!entry.ext.isEmpty())
                countFile(std::move(entry), source, progress);
            continue;
        }
        // A folder named like a sound: counted as a file (it gets no stamp) and walked.
        if (!entry.ext.isEmpty())
            countFile(entry, source, progress);
        const int sub = ::openat(fd, child.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            // Gone or replaced since it was listed is no error; anything else is reported.
            const int failure = errno;
            if (failure != ENOENT && failure != ENOTDIR && failure != ELOOP)
                folderLine(QString::fromUtf8(entry.bytes), systemErrorText(failure));
            continue;
        }
        Directory directory(sub);
        walkDirectory(directory.fd, entry.bytes, valid, source, progress);
    }
}

// Looks a folder entry up: its type when the listing did not say or the scan may take it, and for
// a file the scan takes, its stamp and what the records said of that stamp when the pass began.
EntryLook AudioScanner::lookUp(int fd, const Child &child, const QByteArray &prefix, bool validPrefix) const
{
    EntryLook look;
    look.bytes = joined(prefix, child.name);
    look.ext = acceptedExtension(child.name);
    look.type = child.type;
    look.valid = validPrefix && isValidUtf8(child.name);
    if (look.ext.isEmpty() && look.type != DT_UNKNOWN)
        return look;
    // The records are looked up in steps around the two calls into the file system, which give the
    // memory each step asks for time to arrive.
    StartVerdicts::Probe probe;
    if (!look.ext.isEmpty()) {
        look.path = QString::fromUtf8(look.bytes);
        probe = m_startVerdicts.begin(look.path);
    }
    struct statx info {};
    if (::statx(fd, child.name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) == 0) {
        look.type = IFTODT(info.stx_mode);
        if (!look.ext.isEmpty()) {
            m_startVerdicts.prepare(probe);
            look.prefetched = FileStamps::fromStatx(info, look.bytes, fd, child.name.constData());
        }
    } else if (!look.ext.isEmpty()) {
        look.prefetched = StampResult{std::nullopt, systemErrorText(errno)};
    }
    if (look.ext.isEmpty())
        return look;
    if (look.valid && look.prefetched && look.prefetched->stamp)
        look.recorded = m_startVerdicts.verdict(probe, look.path, *look.prefetched->stamp, m_settings.revision);
    return look;
}

RecordVerdict AudioScanner::verdict(const QString &path, const FileStamp &stamp,
                                    const QHash<QString, ScanRecord> &records,
                                    const QHash<QString, QString> &paths) const
{
    RecordVerdict verdict;
    const auto record = records.constFind(path);
    if (record == records.cend() || !(record->stamp == stamp))
        return verdict;
    verdict.stampHeld = true;
    verdict.current = record->revision == m_settings.revision;
    verdict.failed = record->error.has_value();
    if (verdict.current && !verdict.failed)
        verdict.inSound = paths.contains(path);
    return verdict;
}

void AudioScanner::countFile(EntryLook look, const QString &source, const Progress &progress)
{
    const QString &path = look.path;
    const QByteArray &bytes = look.bytes;
    const bool valid = look.valid;
    // Overlapping folders reach a file more than once; it is looked at only the first time.
    // One folder alone never does, since no link is followed.
    if (m_request.folders.size() > 1) {
        const qsizetype before = m_seen.size() + m_seenUnreadable.size();
        if (valid)
            m_seen.insert(path);
        else
            m_seenUnreadable.insert(bytes);
        if (m_seen.size() + m_seenUnreadable.size() == before)
            return;
    }
    WalkedFile file{Entry{path, bytes, std::move(look.prefetched), look.recorded, std::nullopt}, look.ext, source,
                    valid};
    if (valid && m_readAhead && worthReadingAhead(file.entry)) {
        m_readAhead->push({path, m_rulesReadMetadata});
        file.readAhead = true;
    } else if (m_walked.empty()) {
        // Nothing met before it is waiting: its turn is now.
        applyFile(file, progress);
        return;
    }
    m_walked.push_back(std::move(file));
    applyWalked(false, progress);
}

void AudioScanner::folderLine(const QString &path, const QString &message)
{
    m_walked.push_back(FolderLine{path, message});
}

// Whether inspecting the file will read its content, as far as the walk can tell: new, changed
// or (in a manual pass) failed before. A guess: whatever was not read ahead is read when the
// file's turn comes, so a wrong guess costs time, never a different outcome.
bool AudioScanner::worthReadingAhead(const Entry &entry) const
{
    if (!entry.prefetched || !entry.prefetched->stamp || entry.prefetched->stamp->size <= 0)
        return false;
    const FileStamp &stamp = *entry.prefetched->stamp;
    // A young file in an automatic pass is put off without being read; it may still be growing.
    if (m_request.automatic && FileStamps::now() - stamp.modified < youngSeconds)
        return false;
    return !entry.recorded || !entry.recorded->unchanged(m_request.automatic);
}

// Applies what the walk met, oldest first: every entry whose reading is in, and the oldest ones
// (waiting for them) while more than the window are queued, or all of them at the end of the walk.
// Without read-ahead each entry is applied as soon as it is met.
void AudioScanner::applyWalked(bool all, const Progress &progress)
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
        apply(std::move(next), progress);
    }
}

void AudioScanner::apply(Walked walked, const Progress &progress)
{
    if (const auto *line = std::get_if<FolderLine>(&walked))
        failLine(line->path, line->message);
    else
        applyFile(std::get<WalkedFile>(walked), progress);
}

void AudioScanner::applyFile(WalkedFile &file, const Progress &progress)
{
    if (!m_control->beginFile())
        return;
    ++m_report.scanned;
    if (m_report.scanned % 25 == 0 && progress)
        progress(m_report.scanned);
    if (!file.valid) {
        // A name that is not UTF-8 has no text that leads back to the file: it is reported with
        // a readable form of its path and never becomes a record or a sound.
        failLine(file.entry.path, QStringLiteral("文件名不是有效的 UTF-8 文本。"));
        return;
    }
    if (file.readAhead)
        file.entry.reading = m_readAhead->takeFront();
    inspect(file.entry, file.ext, file.source);
}

bool AudioScanner::searchable(int fd)
{
    return ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
}
