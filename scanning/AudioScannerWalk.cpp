#include "AudioScanner.h"

#include "ReadAhead.h"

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
    QByteArray path;
    path.reserve(prefix.size() + name.size() + 1);
    path.append(prefix);
    if (!prefix.endsWith('/'))
        path.append('/');
    path.append(name);
    return path;
}

} // namespace

void AudioScanner::walkFolder(const QString &folder, const QString &source, const Progress &progress)
{
    const QByteArray root = folder.toUtf8();
    // The chosen folder itself may be a symbolic link (a Downloads folder often is); below it
    // no link is ever followed.
    struct stat info {};
    if (::stat(root.constData(), &info) != 0) {
        folderLine(folder, FileStamps::errorText(errno));
        return;
    }
    // A path that is there but is no folder is a folder that does not exist.
    if (!S_ISDIR(info.st_mode)) {
        folderLine(folder, FileStamps::errorText(ENOENT));
        return;
    }
    // Its listing must be readable.
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        folderLine(folder, FileStamps::errorText(errno));
        return;
    }
    Directory directory(fd);
    std::vector<Child> children;
    if (const int error = listChildren(directory.fd, children); error != 0) {
        folderLine(folder, FileStamps::errorText(error));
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
        folderLine(QString::fromUtf8(prefix), FileStamps::errorText(error));
        return;
    }
    walkChildren(fd, children, prefix, validPrefix, source, progress);
}

void AudioScanner::walkChildren(int fd, const std::vector<Child> &children, const QByteArray &prefix,
                                bool validPrefix, const QString &source, const Progress &progress)
{
    for (const Child &child : children) {
        const QByteArray bytes = joined(prefix, child.name);
        unsigned char type = child.type;
        const QString ext = acceptedExtension(child.name);
        std::optional<StampResult> prefetched;
        if (!ext.isEmpty() || type == DT_UNKNOWN) {
            struct statx info {};
            if (::statx(fd, child.name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                        STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) == 0) {
                type = IFTODT(info.stx_mode);
                if (!ext.isEmpty())
                    prefetched = FileStamps::fromStatx(info, bytes, fd, child.name.constData());
            } else if (!ext.isEmpty()) {
                prefetched = StampResult{std::nullopt, FileStamps::errorText(errno)};
            }
        }
        const bool valid = validPrefix && isValidUtf8(child.name);
        if (!ext.isEmpty())
            countFile(QString::fromUtf8(bytes), bytes, valid, ext, source, std::move(prefetched), progress);
        if (type != DT_DIR)
            continue;
        const int sub = ::openat(fd, child.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            // Gone or replaced since it was listed is no error; anything else is reported.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                folderLine(QString::fromUtf8(bytes), FileStamps::errorText(errno));
            continue;
        }
        Directory directory(sub);
        walkDirectory(directory.fd, bytes, valid, source, progress);
    }
}

void AudioScanner::countFile(const QString &path, const QByteArray &bytes, bool valid, const QString &ext,
                             const QString &source, std::optional<StampResult> prefetched,
                             const Progress &progress)
{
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
    WalkedFile file{Entry{path, bytes, std::move(prefetched), std::nullopt}, ext, source, valid};
    if (valid && m_readAhead && worthReadingAhead(file.entry)) {
        m_readAhead->push({path, m_rulesReadMetadata});
        file.readAhead = true;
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
    const auto old = m_records.constFind(entry.path);
    if (old == m_records.cend() || !(old->stamp == stamp) || old->revision != m_settings.revision)
        return true;
    return old->error ? !m_request.automatic : !m_paths.contains(entry.path);
}

// Applies what the walk met, oldest first: every entry whose reading is in, and the oldest ones
// (waiting for them) while more than the window are queued, or all of them at the end of the walk.
// Without read-ahead each entry is applied as soon as it is met.
void AudioScanner::applyWalked(bool all, const Progress &progress)
{
    const std::size_t window = m_readAhead ? readAheadWindow : 0;
    while (!m_walked.empty()) {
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
    if (const auto *line = std::get_if<FolderLine>(&walked)) {
        failLine(line->path, line->message);
        return;
    }
    WalkedFile &file = std::get<WalkedFile>(walked);
    ++m_report.scanned;
    if (m_report.scanned % 25 == 0 && progress)
        progress(m_report.scanned);
    if (!file.valid) {
        // A name that is not UTF-8 has no text that leads back to the file: it is reported with
        // a readable form of its path and never becomes a record or a sound.
        failLine(file.entry.path, FileStamps::errorText(EILSEQ));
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
