#pragma once

#include "Date.h"

#include <QStringList>
#include <cstdint>
#include <optional>

// What a file looked like when it was last examined. Dates compare exactly.
struct FileStamp {
    std::int64_t size = 0;
    Date modified = 0;
    std::optional<Date> created;
    QStringList tags;             // sorted ascending

    bool operator==(const FileStamp &) const = default;
};

Q_DECLARE_TYPEINFO(FileStamp, Q_RELOCATABLE_TYPE);
