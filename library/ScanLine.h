#pragma once

#include <QString>

// One detail line of a scan report.
struct ScanLine {
    QString path;
    QString result;   // "已收录", "已更新", "重复归并" or "失败"
    QString note;

    bool operator==(const ScanLine &) const = default;
};
