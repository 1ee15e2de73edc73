// zirks-sim's work called as a function, the way the fuzzer calls it: any number of runs
// in one process, each with its own streams, none ending the process.

#include "app/sim/Sim.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zirks::app {
namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
    }
    std::string Drain() {
        ::close(std::exchange(write, -1));
        std::string all;
        char chunk[4096];
        for (ssize_t got; (got = ::read(read, chunk, sizeof chunk)) > 0;)
            all.append(chunk, static_cast<std::size_t>(got));
        return all;
    }
};

// What a run says on its error stream when nothing goes wrong: the joystick build tells a
// script without a stick that the keyboard steers.
#ifdef ZIRKS_JOYSTICK
const std::string QuietRun = "No joystick found: the keyboard steers.\n";
#else
const std::string QuietRun;
#endif

TEST(RunSim, RunsAgainAndAgainInOneProcess) {
    for (int round = 0; round < 3; ++round) {
        Pipe in;
        Pipe out;
        const std::string script = "0.5 Left\n0.6 Down\n2 Esc\n";
        ASSERT_EQ(::write(in.write, script.data(), script.size()),
                  static_cast<ssize_t>(script.size()));
        ::close(std::exchange(in.write, -1));
        std::ostringstream text, err, terminal;
        SimIo io{in.read, out.write, &text, &err, &terminal, std::nullopt, true};
        EXPECT_EQ(RunSim({"--keys", "-", "--dump", "-"}, io), 0) << err.str();
        const std::string dump = out.Drain();
        EXPECT_EQ(dump.rfind("{\"end\":\"esc\"", 0), 0u) << dump;
        EXPECT_EQ(err.str(), QuietRun);
    }
}

TEST(RunSim, ReportsEveryFailureByItsStatus) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {{"--level", "abc"}, SimBadUsage, "zirks-sim: --level: \"abc\" is not a level"},
        {{"--frobnicate"}, SimBadUsage, "--frobnicate"},
        {{"--dump", "/dev/full"}, SimFailed, "cannot write /dev/full (--dump)"},
        {{"--version"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream text, err, terminal;
        const int devNull = ::open("/dev/null", O_RDWR);
        SimIo io{devNull, devNull, &text, &err, &terminal, 100, true};
        EXPECT_EQ(RunSim(c.args, io), c.status) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        ::close(devNull);
    }
}

TEST(RunSim, ACeilingOnTheRunHoldsWhateverTheOptionsSay) {
    Pipe out;
    std::ostringstream text, err, terminal;
    SimIo io{-1, out.write, &text, &err, &terminal, 50, true};
    EXPECT_EQ(RunSim({"--max-seconds", "36000", "--dump", "-"}, io), 0) << err.str();
    // The run ends at the first key poll from the ceiling on, as --max-seconds 0.05 does.
    const std::string dump = out.Drain();
    EXPECT_NE(dump.find("\"end\":\"time-limit\",\"ms\":51,"), std::string::npos) << dump;
}

} // namespace
} // namespace zirks::app
