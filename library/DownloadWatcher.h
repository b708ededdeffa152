#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>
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

    DownloadWatcher(QString root, std::function<void()> notify);
    ~DownloadWatcher();

    DownloadWatcher(const DownloadWatcher &) = delete;
    DownloadWatcher &operator=(const DownloadWatcher &) = delete;

    // Opens the inotify instance and watches the root folder and everything below it.
    // False when inotify refuses or the root cannot be watched (missing, unreadable, not a folder);
    // the watcher then holds nothing.
    bool start();
    bool running() const { return m_fd >= 0; }

    // Splits a buffer read from an inotify descriptor into its records. A truncated
    // trailing record is dropped.
    static QList<Event> decode(const char *data, qsizetype size);

    // For tests: the folders currently watched (sorted), and whether a batch is being collected.
    QStringList watchedFolders() const;
    bool batchPending() const { return m_batch.isActive(); }

private:
    void readEvents();
    void handle(const Event &event);
    void watchTree(const QByteArray &path);
    void unwatchTree(const QByteArray &path);
    void stop();

    QString m_root;
    QByteArray m_rootPath;
    std::function<void()> m_notify;
    int m_fd = -1;
    int m_rootWd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_batch;
    std::unordered_map<int, QByteArray> m_paths;  // watch descriptor -> folder path (bytes)
};
