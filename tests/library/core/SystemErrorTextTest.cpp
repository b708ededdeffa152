#include "SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

struct ErrorCase {
    const char *name;
    int errorNumber;
    const char *text;
};

class SystemErrorTextTable : public ::testing::TestWithParam<ErrorCase> {};

// The causes a user meets and can act on read as the rest of the window does, whatever the
// locale: strerror gives English under C.UTF-8 and en_US.
TEST_P(SystemErrorTextTable, CommonCauseHasOurChineseText)
{
    EXPECT_EQ(systemErrorText(GetParam().errorNumber), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SystemErrorTextTable,
    ::testing::Values(ErrorCase{"NoSpace", ENOSPC, "磁盘空间不足。"},
                      ErrorCase{"Quota", EDQUOT, "已超出磁盘配额。"},
                      ErrorCase{"NoPermission", EACCES, "没有访问权限。"},
                      ErrorCase{"NotPermitted", EPERM, "没有访问权限。"},
                      ErrorCase{"ReadOnlyFileSystem", EROFS, "文件系统为只读。"},
                      ErrorCase{"InputOutput", EIO, "读写磁盘时出错（输入/输出错误）。"},
                      ErrorCase{"Missing", ENOENT, "文件或文件夹不存在。"},
                      ErrorCase{"NotAFolder", ENOTDIR, "路径不是文件夹。"},
                      ErrorCase{"AFolder", EISDIR, "路径是文件夹，不是文件。"},
                      ErrorCase{"NameTooLong", ENAMETOOLONG, "文件名或路径过长。"}),
    [](const auto &info) { return std::string(info.param.name); });

// A rare cause keeps the system's own description rather than a vague text of ours.
TEST(SystemErrorText, RareCauseKeepsTheSystemsText)
{
    for (const int rare : {EMLINK, ETXTBSY, EFBIG}) {
        char buffer[256];
        const QString system = QString::fromLocal8Bit(strerror_r(rare, buffer, sizeof buffer));
        EXPECT_EQ(systemErrorText(rare), system) << rare;
        EXPECT_FALSE(system.isEmpty());
    }
}

} // namespace
