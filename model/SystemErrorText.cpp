/*
 * Turns an errno value into text for the user: a switch answers the listed causes with fixed
 * strings, and any other number falls through to the C library's description.
 */
#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>

QString systemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QStringLiteral("磁盘空间不足。");
    case EDQUOT:
        return QStringLiteral("已超出磁盘配额。");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限。");
    case EROFS:
        return QStringLiteral("文件系统为只读。");
    case EIO:
        return QStringLiteral("读写磁盘时出错（输入/输出错误）。");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在。");
    case ENOTDIR:
        return QStringLiteral("路径不是文件夹。");
    case EISDIR:
        return QStringLiteral("路径是文件夹，不是文件。");
    case ENAMETOOLONG:
        return QStringLiteral("文件名或路径过长。");
    default:
        break;
    }
    char buffer[256];
    // GNU strerror_r: no shared buffer, so safe beside the scanner's other threads.
    const char *text = strerror_r(errorNumber, buffer, sizeof buffer);
    // The returned pointer is read, since GNU strerror_r may leave buffer untouched; the QString
    // copies the text before buffer dies.
    return QString::fromLocal8Bit(text);
}
