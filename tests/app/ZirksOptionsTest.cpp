// zirks's command line, and what it does without a display. The window itself is tested
// under Xvfb by zirks_window_test.sh.

#include "RunProgram.h"

#include <gtest/gtest.h>

namespace zirks::testing {
namespace {

const std::string Zirks = Quoted(ZIRKS_WINDOW);

TEST(Zirks, HelpNamesEveryOption) {
    const Outcome help = RunCommand(Zirks + " --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--scale", "--fullscreen", "--level", "--demo", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const Outcome version = RunCommand(Zirks + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("zirks ", 0), 0u);
}

TEST(Zirks, UnknownOptionsGiveTheErrorAndTheUsage) {
    for (const char* options : {"--frobnicate", "--scale 0", "--scale big", "extra", "--level 0",
                                "--level 33", "--level one"}) {
        const Outcome run = RunCommand(Zirks + " " + options);
        EXPECT_EQ(run.status, 2) << options;
        EXPECT_EQ(run.err.rfind("zirks: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: zirks"), std::string::npos) << run.err;
    }
}

TEST(Zirks, WithoutADisplaySaysSoAndExitsOne) {
    const Outcome run =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent " + Zirks);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("zirks: cannot open a window: "), std::string::npos) << run.err;
}

} // namespace
} // namespace zirks::testing
