#pragma once

#include <QByteArray>
#include <QString>

// The library's own lock: a file beside the store (`library.json.lock`) held with flock(2) for
// the whole run. Any two programs writing the same library.json meet here, whatever else they
// differ in (their runtime folder, their session). The kernel lets go of it when its holder's
// process ends in any way, so it never turns stale. The file also holds a short note from its
// holder (where it can be reached), for the program that finds the lock taken.
class StoreLock {
public:
    enum class State {
        held,            // this object holds the lock
        heldElsewhere,   // another holds it
        unavailable,     // the folder cannot hold a lock (read-only, a file in its way, no locks)
    };

    explicit StoreLock(const QString &store);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // Takes the lock without waiting. Creates the store's folder (0700) when it is missing.
    State tryLock();
    // Lets go of a lock this object holds.
    void unlock();

    // The holder's note, replacing any before it; only while held.
    void setNote(const QByteArray &note);
    // What the holder wrote (at most 4 KiB); empty when there is none or it cannot be read.
    QByteArray note() const;

    const QString &path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
