/*
 * Turns an error's kind into its text: invalidRules brings its own message, the other kinds have
 * fixed wording.
 */
#include "AudioLibraryError.h"

QString AudioLibraryError::description() const
{
    switch (m_kind) {
    case Kind::invalidRules:
        return m_message;
    case Kind::busyFile:
        return QStringLiteral("文件还在写入，稍后可以重新扫描。");
    case Kind::unsupportedAudio:
        return QStringLiteral("系统音频解码器无法打开文件，可能是格式不支持或文件已损坏。");
    case Kind::watchUnavailable:
        return QStringLiteral("无法订阅下载目录，请检查目录是否可读及系统的文件访问权限。");
    }
    // Reached only by a value outside the enum.
    return m_message;
}
