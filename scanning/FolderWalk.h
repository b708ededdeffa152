#pragma once

#include "ListingLooks.h"
#include "PassControl.h"
#include "StartVerdicts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class ScanHelpers;

// The walk of a scan pass through the folders it was asked for: depth-first, each folder's entries
// in the byte order of their names, hidden names left out, no symbolic link followed below the
// chosen folder. Every entry with an accepted extension is looked up (its stamp, and what the
// records said of that stamp when the pass began) and handed to the visitor in walk order, on the
// walking thread. A helper, when there is one, looks up the far end of a large folder meanwhile.
// The walk begins no further entry once the pass is asked to stop.
class FolderWalk {
public:
    // The 20 accepted extensions, lower case.
    static const QStringList extensions;

    // One entry of a folder listing: its name and the type the listing gave.
    struct Child {
        QByteArray name;
        unsigned char type;
    };

    // What the walk meets, in walk order.
    class Visitor {
    public:
        virtual ~Visitor() = default;
        // An entry with an accepted extension: a file, or a folder named like one (walked too).
        virtual void file(EntryLook look) = 0;
        // A folder that could not be walked, and why.
        virtual void folderProblem(const QString &path, const QString &message) = 0;
    };

    // `verdicts` and `revision` judge what the records said; `helpers` may be null. All of them
    // must outlive the helpers' tasks: the helpers are to be stopped before they go.
    FolderWalk(const StartVerdicts &verdicts, std::int64_t revision, const PassControl &control, ScanHelpers *helpers);

    void walk(const QString &folder, Visitor &visitor);

private:
    // Folders with fewer entries are looked up by the walk alone: waking a helper costs more.
    static constexpr std::size_t sharedListing = 16;

    void walkDirectory(int fd, const QByteArray &prefix, bool validPrefix, Visitor &visitor);
    void walkChildren(int fd, const std::vector<Child> &children, const QByteArray &prefix, bool validPrefix,
                      Visitor &visitor);
    // Called on helper threads too: reads nothing but the file system and what the pass began with.
    EntryLook lookUp(int fd, const Child &child, const QByteArray &prefix, bool validPrefix) const;
    static bool searchable(int fd);

    const StartVerdicts &m_verdicts;
    const std::int64_t m_revision;
    const PassControl &m_control;
    ScanHelpers *const m_helpers;
};
