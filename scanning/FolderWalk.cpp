#include "FolderWalk.h"

#include "ListingLooks.h"
#include "ScanHelpers.h"
#include "SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const QStringList FolderWalk::extensions = {
    QStringLiteral("wav"),  QStringLiteral("wave"), QStringLiteral("aif"), QStringLiteral("aiff"),
    QStringLiteral("aifc"), QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),
    QStringLiteral("flac"), QStringLiteral("caf"),  QStringLiteral("mp4a"), QStringLiteral("ogg"),
    QStringLiteral("opus"), QStringLiteral("wma"),  QStringLiteral("m4b"), QStringLiteral("m4r"),
    QStringLiteral("au"),   QStringLiteral("snd"),  QStringLiteral("bwf"),
    // Linux's own extension for Ogg audio: every freedesktop sound theme is made of .oga files.
    QStringLiteral("oga"),
};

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
int listChildren(int fd, std::vector<FolderWalk::Child> &children)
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
    std::sort(children.begin(), children.end(), [](const FolderWalk::Child &a, const FolderWalk::Child &b) {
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
    for (const QString &ext : FolderWalk::extensions) {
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
    std::vector<FolderWalk::Child> children;
    QByteArray prefix;

    static std::shared_ptr<const SharedFolder> of(int fd, const std::vector<FolderWalk::Child> &children,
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

FolderWalk::FolderWalk(const StartVerdicts &verdicts, std::int64_t revision, const PassControl &control,
                       ScanHelpers *helpers)
    : m_verdicts(verdicts), m_revision(revision), m_control(control), m_helpers(helpers)
{
}

void FolderWalk::walk(const QString &folder, Visitor &visitor)
{
    const QByteArray root = folder.toUtf8();
    // The chosen folder itself may be a symbolic link (a Downloads folder often is); below it
    // no link is ever followed.
    struct stat info {};
    if (::stat(root.constData(), &info) != 0) {
        visitor.folderProblem(folder, systemErrorText(errno));
        return;
    }
    // A path that is there but is no folder says so, rather than that nothing is there.
    if (!S_ISDIR(info.st_mode)) {
        visitor.folderProblem(folder, systemErrorText(ENOTDIR));
        return;
    }
    // Its listing must be readable.
    const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        visitor.folderProblem(folder, systemErrorText(errno));
        return;
    }
    Directory directory(fd);
    std::vector<Child> children;
    if (const int error = listChildren(directory.fd, children); error != 0) {
        visitor.folderProblem(folder, systemErrorText(error));
        return;
    }
    // Walking it takes more than its names: every entry is looked up in it, which needs search
    // permission. A folder whose names can be listed but not looked up cannot be walked.
    if (!searchable(directory.fd)) {
        visitor.folderProblem(folder, QStringLiteral("无法枚举目录。"));
        return;
    }
    walkChildren(directory.fd, children, root, true, visitor);
}

void FolderWalk::walkDirectory(int fd, const QByteArray &prefix, bool validPrefix, Visitor &visitor)
{
    std::vector<Child> children;
    if (const int error = listChildren(fd, children); error != 0) {
        visitor.folderProblem(QString::fromUtf8(prefix), systemErrorText(error));
        return;
    }
    walkChildren(fd, children, prefix, validPrefix, visitor);
}

void FolderWalk::walkChildren(int fd, const std::vector<Child> &children, const QByteArray &prefix, bool validPrefix,
                              Visitor &visitor)
{
    // A helper looks up the far end of a large folder while the walk works through the near end,
    // with a descriptor and a listing of its own. Helpers are joined before the walk goes, so
    // they may use what the walk was given.
    std::shared_ptr<ListingLooks> shared;
    if (m_helpers && children.size() >= sharedListing) {
        if (auto folder = SharedFolder::of(fd, children, prefix)) {
            shared = std::make_shared<ListingLooks>(children.size(), [this, folder, validPrefix](std::size_t index) {
                return lookUp(folder->fd, folder->children[index], folder->prefix, validPrefix);
            });
            m_helpers->post([shared, &control = m_control] { shared->takeFromTheBack(control); });
        }
    }
    for (std::size_t index = 0; index < children.size(); ++index) {
        if (m_control.stopRequested())
            return;
        const Child &child = children[index];
        EntryLook entry = shared ? shared->take(index) : lookUp(fd, child, prefix, validPrefix);
        const bool valid = entry.valid;
        if (entry.type != DT_DIR) {
            if (!entry.ext.isEmpty())
                visitor.file(std::move(entry));
            continue;
        }
        // A folder named like a sound: counted as a file (it gets no stamp) and walked.
        if (!entry.ext.isEmpty())
            visitor.file(entry);
        const int sub = ::openat(fd, child.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            // Gone or replaced since it was listed is no error; anything else is reported.
            const int failure = errno;
            if (failure != ENOENT && failure != ENOTDIR && failure != ELOOP)
                visitor.folderProblem(QString::fromUtf8(entry.bytes), systemErrorText(failure));
            continue;
        }
        Directory directory(sub);
        walkDirectory(directory.fd, entry.bytes, valid, visitor);
    }
}

// Looks a folder entry up: its type when the listing did not say or the scan may take it, and for
// a file the scan takes, its stamp and what the records said of that stamp when the pass began.
EntryLook FolderWalk::lookUp(int fd, const Child &child, const QByteArray &prefix, bool validPrefix) const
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
        probe = m_verdicts.begin(look.path);
    }
    struct statx info {};
    if (::statx(fd, child.name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) == 0) {
        look.type = IFTODT(info.stx_mode);
        if (!look.ext.isEmpty()) {
            m_verdicts.prepare(probe);
            look.prefetched = FileStamps::fromStatx(info, look.bytes, fd, child.name.constData());
        }
    } else if (!look.ext.isEmpty()) {
        look.prefetched = StampResult{std::nullopt, systemErrorText(errno)};
    }
    if (look.ext.isEmpty())
        return look;
    if (look.valid && look.prefetched && look.prefetched->stamp)
        look.recorded = m_verdicts.verdict(probe, look.path, *look.prefetched->stamp, m_revision);
    return look;
}

bool FolderWalk::searchable(int fd)
{
    return ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
}
