#pragma once

#include <QByteArrayView>
#include <QString>

// A new file that takes a name in a folder only once it is complete, and never through what is
// already there: it is written under a temporary name of its own in the same folder (created
// exclusively, so no link or other file can stand in for it), then renamed over the name. A
// symbolic link, FIFO or device at the name is replaced as an entry of the folder; its target is
// never opened. A folder at the name cannot be replaced, and commit() fails.
// Unlike QSaveFile, which writes to a link's target, nothing outside the folder is touched.
class ReplacingFile {
public:
    ReplacingFile(const QString &folder, const QString &name);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // The temporary file was created.
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of `bytes`; false on any failure (the file is then left to the destructor).
    bool write(QByteArrayView bytes);
    // Flushes the data to disk and renames the file over the name. False when the rename is
    // refused (a folder at the name, no space, no permission).
    bool commit();

private:
    QByteArray m_folder;
    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_failed = false;
};
