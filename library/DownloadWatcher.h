#pragma once

#include "Clock.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

// Watches the Downloads folder and every folder below it with inotify and calls `notify`
// once per batch of events, 0.5 s after the first event of the batch. Main thread only.
//
// Folders whose name starts with "." are not watched: the scanner never looks inside them,
// so their churn (caches, partial downloads kept in hidden folders) would only cost watches
// and wake-ups. A hidden folder renamed to a visible name arrives as IN_MOVED_TO and gets
// its watches then.
//
// The Downloads folder itself is followed when it is a symbolic link (a common set-up);
// nothing below it ever is.
//
// When the Downloads folder is deleted or moved away, the watcher drops every watch of its tree
// (events from a moved tree would name paths that no longer exist) and watches the parent
// folder for a folder of the same name; when one appears it attaches to it again and makes a
// batch, since files may already be inside.
class DownloadWatcher {
public:
    // One decoded inotify record.
    struct Event {
        int wd = -1;
        quint32 mask = 0;
        quint32 cookie = 0;
        QByteArray name;

        bool operator==(const Event &) const = default;
    };

    static constexpr int latencyMs = 500;

    // The batch latency runs on `clock`, which must outlive the watcher.
    DownloadWatcher(QString root, std::function<void()> notify, Clock &clock = Clock::system());
    ~DownloadWatcher();

    DownloadWatcher(const DownloadWatcher &) = delete;
    DownloadWatcher &operator=(const DownloadWatcher &) = delete;

    // Opens the inotify instance and watches the root folder and everything below it.
    // False when inotify refuses or the root cannot be watched (missing, unreadable, not a folder);
    // the watcher then holds nothing.
    bool start();
    bool running() const { return m_fd >= 0; }

    // Whether the Downloads folder itself is watched: false after it was deleted or moved away,
    // until a folder of its name is back.
    bool attached() const { return m_rootWd >= 0; }
    // Whether every folder of the tree got its watch: false while some folder could not be
    // watched because the system's limit on watches was reached.
    bool complete() const { return m_unwatched.isEmpty(); }
    // Called on the main thread whenever attached() or complete() changes.
    void setOnHealthChanged(std::function<void()> changed) { m_healthChanged = std::move(changed); }

    // The call that adds a watch, inotify_add_watch unless replaced. Tests replace it to
    // simulate a system out of watches; an empty function restores the system's call.
    using AddWatch = std::function<int(int fd, const char *path, quint32 mask)>;
    static void setAddWatch(AddWatch add);

    // Splits a buffer read from an inotify descriptor into its records. A truncated
    // trailing record is dropped.
    static QList<Event> decode(const char *data, qsizetype size);

    // For tests: the folders currently watched (sorted), and whether a batch is being collected.
    QStringList watchedFolders() const;
    bool batchPending() const { return m_batch && m_batch->active(); }

private:
    void readEvents();
    void handle(const Event &event);
    void watchTree(const QByteArray &path);
    void unwatchTree(const QByteArray &path);
    int addWatch(const QByteArray &path, quint32 mask) const;
    bool attach();
    void detach();
    void reportHealth();
    void startBatch();
    void stop();

    QString m_root;
    QByteArray m_rootPath;
    std::function<void()> m_notify;
    int m_fd = -1;
    int m_rootWd = -1;
    int m_parentWd = -1;       // the parent folder, watched while the root is gone
    QByteArray m_parentPath;
    QByteArray m_rootName;
    QSet<QByteArray> m_unwatched;  // folders refused a watch for want of watches
    std::pair<bool, bool> m_reported{true, true};  // attached, complete: as last reported
    std::function<void()> m_healthChanged;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Clock &m_clock;
    std::unique_ptr<Clock::Timer> m_batch;
    std::unordered_map<int, QByteArray> m_paths;  // watch descriptor -> folder path (bytes)
};
