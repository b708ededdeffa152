#pragma once

#include <QFile>
#include <QString>
#include <cstdint>

// What /proc/self/smaps says about the mapping that holds an address: whether it is advised for
// huge pages (the "hg" flag that madvise(MADV_HUGEPAGE) sets, whatever the system's default).
namespace HugePageAdvice {

// Whether the kernel has transparent huge pages at all; without them nothing can be advised.
inline bool supported()
{
    return QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
}

inline bool advised(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (;;) {
        const QByteArray line = smaps.readLine();
        if (line.isEmpty())
            return false;
        // A mapping's first line: "start-end perms offset device inode path".
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool ok1 = false;
            bool ok2 = false;
            const quint64 start = line.left(dash).toULongLong(&ok1, 16);
            const quint64 end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16);
            if (ok1 && ok2) {
                inside = at >= start && at < end;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.simplified().split(' ').contains("hg");
    }
}

} // namespace HugePageAdvice
