#include "DownloadWatcher.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

constexpr quint32 eventMask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE
    | IN_ATTRIB  // Finder-style tags live in extended attributes
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// While the Downloads folder is gone, its parent is watched for a folder of that name.
constexpr quint32 parentMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

bool hiddenName(const QByteArray &name) { return name.startsWith('.'); }

DownloadWatcher::AddWatch &addWatchCall()
{
    static DownloadWatcher::AddWatch call;
    return call;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool inside(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

} // namespace

DownloadWatcher::DownloadWatcher(QString root, std::function<void()> notify, Clock &clock)
    : m_root(std::move(root))
    , m_rootPath(QFile::encodeName(QDir::cleanPath(m_root)))
    , m_notify(std::move(notify))
    , m_clock(clock)
{
    const qsizetype slash = m_rootPath.lastIndexOf('/');
    if (slash >= 0) {
        m_parentPath = slash == 0 ? QByteArray("/") : m_rootPath.left(slash);
        m_rootName = m_rootPath.mid(slash + 1);
    }
}

DownloadWatcher::~DownloadWatcher() { stop(); }

void DownloadWatcher::setAddWatch(AddWatch add) { addWatchCall() = std::move(add); }

int DownloadWatcher::addWatch(const QByteArray &path, quint32 mask) const
{
    if (const AddWatch &call = addWatchCall())
        return call(m_fd, path.constData(), mask);
    return inotify_add_watch(m_fd, path.constData(), mask);
}

bool DownloadWatcher::start()
{
    if (m_fd >= 0)
        return true;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    if (!attach()) {
        stop();
        return false;
    }
    m_reported = {attached(), complete()};

    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    return true;
}

bool DownloadWatcher::attach()
{
    // The Downloads folder itself may be a symbolic link to the real folder: follow it, once.
    const int wd = addWatch(m_rootPath, eventMask);
    if (wd < 0)
        return false;
    m_rootWd = wd;
    m_paths[m_rootWd] = m_rootPath;
    watchTree(m_rootPath);
    if (m_parentWd >= 0) {
        inotify_rm_watch(m_fd, m_parentWd);
        m_parentWd = -1;
    }
    return true;
}

void DownloadWatcher::detach()
{
    // Whatever is left of the tree is gone or elsewhere now: its events would name old paths.
    for (const auto &[wd, path] : m_paths)
        inotify_rm_watch(m_fd, wd);
    m_paths.clear();
    m_rootWd = -1;
    m_unwatched.clear();
    if (m_parentWd < 0 && !m_parentPath.isEmpty())
        m_parentWd = addWatch(m_parentPath, parentMask);
    // The folder may have come back before the parent was watched.
    if (attach())
        startBatch();
}

// Collects events for latencyMs from now; a batch already being collected starts over.
void DownloadWatcher::startBatch()
{
    m_batch = m_clock.startTimer(latencyMs, [this] {
        // Last statement: the callback is the watcher's final act for this batch.
        if (m_notify)
            m_notify();
    });
}

void DownloadWatcher::reportHealth()
{
    const std::pair<bool, bool> now{attached(), complete()};
    if (now == m_reported)
        return;
    m_reported = now;
    if (m_healthChanged)
        m_healthChanged();
}

void DownloadWatcher::stop()
{
    m_batch.reset();
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.reset();
    }
    if (m_fd >= 0) {
        for (const auto &[wd, path] : m_paths)
            inotify_rm_watch(m_fd, wd);
        ::close(m_fd);
    }
    m_paths.clear();
    m_unwatched.clear();
    m_fd = -1;
    m_rootWd = -1;
    m_parentWd = -1;
}

QList<DownloadWatcher::Event> DownloadWatcher::decode(const char *data, qsizetype size)
{
    QList<Event> events;
    qsizetype offset = 0;
    const qsizetype header = sizeof(inotify_event);
    while (size - offset >= header) {
        inotify_event raw;
        std::memcpy(&raw, data + offset, header);  // the buffer need not be aligned
        if (raw.len > size - offset - header)
            break;
        Event event;
        event.wd = raw.wd;
        event.mask = raw.mask;
        event.cookie = raw.cookie;
        const char *name = data + offset + header;
        event.name = QByteArray(name, qstrnlen(name, raw.len));  // names are padded with NULs
        events.append(event);
        offset += header + raw.len;
    }
    return events;
}

void DownloadWatcher::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    while (m_fd >= 0) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (const Event &event : decode(buffer, got))
            handle(event);
        // Last: the callback may act on the library, which must see the watcher settled.
        reportHealth();
    }
}

void DownloadWatcher::handle(const Event &event)
{
    if (event.mask & IN_Q_OVERFLOW) {
        // Folder creations may have been lost with the dropped events: walk the tree again,
        // which also forgets folders that left it unseen. Gone, the root may have come back.
        if (attached())
            watchTree(m_rootPath);
        else if (!attach())
            return;
    } else if (event.wd == m_parentWd && m_parentWd >= 0) {
        // Only a folder of the Downloads folder's name matters, and only while it is gone.
        if (event.mask & IN_IGNORED)
            m_parentWd = -1;
        if (attached() || event.name != m_rootName || !(event.mask & (IN_CREATE | IN_MOVED_TO)) || !attach())
            return;
    } else if (event.wd == m_rootWd && m_rootWd >= 0
               && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
        // The Downloads folder was deleted or moved away: the batch reports it.
        detach();
    } else if (m_paths.find(event.wd) == m_paths.end()) {
        // A watch already dropped: its folder left the tree, and its events name old paths.
        return;
    } else if (event.mask & IN_IGNORED) {
        // The kernel dropped a watch (its folder is gone); nothing changed that another event
        // does not already report.
        m_paths.erase(event.wd);
        return;
    } else if ((event.mask & IN_ISDIR) && !event.name.isEmpty()) {
        const QByteArray path = joined(m_paths[event.wd], event.name);
        if (event.mask & (IN_MOVED_FROM | IN_DELETE))
            unwatchTree(path);
        else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !hiddenName(event.name))
            watchTree(path);
    }
    if (!batchPending())
        startBatch();
}

void DownloadWatcher::watchTree(const QByteArray &top)
{
    const bool whole = top == m_rootPath;
    if (whole)
        m_unwatched.clear();
    std::unordered_set<int> seen;
    QList<QByteArray> pending{top};
    while (!pending.isEmpty()) {
        const QByteArray folder = pending.takeLast();
        // Below the root, never follow a symbolic link.
        const quint32 flags = folder == m_rootPath ? eventMask : eventMask | IN_DONT_FOLLOW;
        const int wd = addWatch(folder, flags);
        if (wd < 0) {
            // Out of watches: this folder and what is below it go unseen, which is a problem to
            // report. Other refusals (gone, not a folder, a link) need no watch.
            if (errno == ENOSPC || errno == ENOMEM)
                m_unwatched.insert(folder);
            continue;
        }
        m_unwatched.remove(folder);
        // A folder seen twice in one walk is a bind mount looping back: do not descend again.
        if (!seen.insert(wd).second)
            continue;
        m_paths[wd] = folder;

        // Nested folders made at once report only the top one: look inside right away.
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == ".." || hiddenName(name))
                continue;
            bool folderEntry = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                folderEntry = ::fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISDIR(info.st_mode);
            }
            if (folderEntry)
                pending.append(joined(folder, name));
        }
        ::closedir(dir);
    }
    if (!whole)
        return;
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (seen.count(it->first) || it->first == m_rootWd) {
            ++it;
        } else {
            inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        }
    }
}

void DownloadWatcher::unwatchTree(const QByteArray &top)
{
    m_unwatched.removeIf([&](const QByteArray &folder) { return inside(folder, top); });
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it->first != m_rootWd && inside(it->second, top)) {
            inotify_rm_watch(m_fd, it->first);
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList DownloadWatcher::watchedFolders() const
{
    QStringList folders;
    for (const auto &[wd, path] : m_paths)
        folders.append(QFile::decodeName(path));
    folders.sort();
    return folders;
}
