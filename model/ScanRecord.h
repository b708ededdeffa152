#pragma once

#include "FileStamp.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The scan memory of one file path.
struct ScanRecord {
    FileStamp stamp;
    std::optional<QString> digest;          // 64 lower-case hex digits
    std::int64_t revision = 0;              // -1: digest cached, not yet classified
    std::optional<QString> error;
    std::optional<QString> baseCategory;
    std::optional<QStringList> derivedTags;

    bool operator==(const ScanRecord &) const = default;
};

// Its members are all relocatable: the records table moves a record by copying its bytes when it
// makes room (a large library's table holds a million of them).
Q_DECLARE_TYPEINFO(ScanRecord, Q_RELOCATABLE_TYPE);
