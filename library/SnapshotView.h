#pragma once

#include "AudioState.h"
#include "SearchTables.h"
#include "SnapshotLayout.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A snapshot file (SnapshotLayout) mapped read-only and checked, and what is made of it: the
// items, records, settings and reports of the state, and the search index's tables. Its strings
// are not copied: each QString wraps its units where they lie in the mapping
// (QString::fromRawData), and a string is copied only when something changes it. So once
// anything has been made of it, the mapping is kept for the rest of the process: any copy of
// those strings may live that long. Nothing in the file is trusted before it is checked: the
// header's and every table's checksums, and every offset, length and number against the table
// it points into, so a corrupt snapshot is refused, never read outside its mapping.
class SnapshotView {
public:
    // Maps and checks the snapshot at `path`; nothing, with `why` saying why, when it cannot be
    // used. `accepts` is asked about its origin before its tables are read.
    static std::optional<SnapshotView> open(const QString &path,
                                            const std::function<bool(const SnapshotLayout::Origin &)> &accepts,
                                            QString *why = nullptr);

    const SnapshotLayout::Origin &origin() const { return header().origin; }

    // The state without its records (recordsTable() makes those). Nothing when an entry points
    // outside its table.
    std::optional<AudioState> stateWithoutRecords(QString *why = nullptr) const;
    // The records table; checked by open(), so it cannot fail (a file that can no longer be read
    // gives the records read so far). Safe on any thread.
    QHash<QString, ScanRecord> recordsTable() const;
    // The search index's tables for stateWithoutRecords()'s items (checked by open()).
    std::shared_ptr<const SearchTables> searchTables() const;

private:
    struct Mapping;
    explicit SnapshotView(std::shared_ptr<Mapping> mapping) : m_mapping(std::move(mapping)) {}

    const SnapshotLayout::Header &header() const;
    template <typename T>
    const T *table(SnapshotLayout::Table which) const;
    template <typename T>
    std::size_t countOf(SnapshotLayout::Table which) const;
    // Reads a table a piece at a time, handing each piece's elements to `each` until it returns
    // false; false then, or when the file cannot be read.
    template <typename T, typename Each>
    bool scan(SnapshotLayout::Table which, Each each) const;
    bool validText(SnapshotLayout::Text text, bool optional) const;
    bool validList(uint32_t list, bool optional) const;
    bool checkRecords() const;
    bool checkSearchTables() const;
    QString text(SnapshotLayout::Text text) const;
    std::optional<QString> optionalText(SnapshotLayout::Text text) const;

    std::shared_ptr<Mapping> m_mapping;
};
