#include "RunMode.h"

#include <gtest/gtest.h>

namespace {

// Qt's messages are silenced exactly in the runs that are checks: the catalog check and the
// scripted window checks. The desktop application keeps them, even for an argument that only
// looks like a check.
TEST(CheckModeMessages, SilencedExactlyInTheCheckModes)
{
    struct Case {
        const char *name;
        QStringList arguments;
        bool silenced;
    };
    const Case cases[] = {
        {"no arguments", {}, false},
        {"catalog check", {"--check"}, true},
        {"catalog check after a scripted one", {"--smoke", "--check"}, true},
        {"smoke", {"--smoke", "report.json"}, true},
        {"appearance", {"--check-appearance", "report.json"}, true},
        {"selection", {"--check-selection", "report.json"}, true},
        {"panel", {"--check-panel", "report.json", "folder"}, true},
        {"panel without its folder", {"--check-panel", "report.json"}, true},
        {"only looks like a check", {"--checks"}, false},
        {"unknown option", {"--verbose"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunMode::silencesMessages(c.arguments), c.silenced);
    }
}

} // namespace
