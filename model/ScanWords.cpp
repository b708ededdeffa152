#include "ScanWords.h"

const std::array<QString, OutcomeWords::Other> &OutcomeWords::texts()
{
    static const std::array<QString, Other> words = {
        QStringLiteral("已收录"),
        QStringLiteral("已更新"),
        QStringLiteral("重复归并"),
        QStringLiteral("失败"),
    };
    return words;
}

const std::array<QString, TriggerWords::Other> &TriggerWords::texts()
{
    static const std::array<QString, Other> words = {
        QStringLiteral("手动扫描"),        // the user's scan, and every merged request of the user
        QStringLiteral("手动选择目录"),    // folders the user added
        QStringLiteral("下载目录初始化"),  // the watch started and wants a first scan
        QStringLiteral("下载目录检查"),    // the watch could not start
        QStringLiteral("下载监测"),        // the watch's scans, retries, and every merged automatic request
    };
    return words;
}
