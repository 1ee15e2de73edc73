// What a player keeps is never lost by the programs: a --record file a run plays nothing
// into, a recording whose reader closes or stalls, a game the outbox cannot take.

#include "RunProgram.h"
#include "app/window/WindowBoard.h"
#include "boardclient/PlayForBoard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::testing {
namespace {

namespace fs = std::filesystem;

const std::string Zirks = Quoted(ZIRKS_WINDOW);
const std::string Sim = Quoted(ZIRKS_SIM);

// A fresh folder for one test.
fs::path Folder(const std::string& name) {
    const fs::path folder = OutputPath("kept-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(KeptFiles, ARunThatPlaysNoGameLeavesTheRecordFileAsItWas) {
    const fs::path folder = Folder("no-game");
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent "
                            "XDG_DATA_HOME=" +
                            Quoted(folder.string()) +
                            " XDG_CONFIG_HOME=" + Quoted(folder.string()) + " ";
    const std::string earlier = folder / "earlier.zrec";
    const std::string absent = folder / "absent.zrec";
    for (const char* options : {"", "--send-outbox"}) {
        for (const std::string& file : {earlier, absent}) {
            fs::remove(absent);
            WriteFile(earlier, "an earlier game");
            const Outcome run =
                RunCommand(env + Zirks + " " + options + " --record " + Quoted(file));
            EXPECT_EQ(ReadAll(earlier), "an earlier game") << options << "\n" << run.err;
            EXPECT_FALSE(fs::exists(absent)) << options << "\n" << run.err;
        }
    }
}

// The number of lines of `text` holding `words`.
int LinesWith(const std::string& text, const std::string& words) {
    int count = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
        ++count;
    return count;
}

TEST(KeptFiles, ARecordingWhoseReaderClosesItStopsWithOneMessageAndTheGameGoesOn) {
    const fs::path folder = Folder("closed");
    const std::string status = folder / "status";
    const std::string dump = folder / "dump.json";
    // head takes a few bytes and closes its end; the game is played to its time limit.
    const Outcome run =
        RunCommand("{ " + Sim + " --bot --max-seconds 300 --dump " + Quoted(dump) +
                   " --record -; echo $? >" + Quoted(status) + "; } | head -c 10 >/dev/null");
    EXPECT_EQ(ReadAll(status), "1\n") << run.err;
    EXPECT_EQ(LinesWith(run.err, "zirks-sim: the recording stopped: cannot write standard "
                                 "output: Broken pipe (the program reading it has closed it)\n"),
              1)
        << run.err;
    EXPECT_NE(ReadAll(dump).find("\"end\":\"time-limit\""), std::string::npos) << ReadAll(dump);
}

// A program that opens the FIFO, makes its pipe as small as can be and never reads it,
// until the test lets it go.
struct StalledReader {
    pid_t Pid = -1;
    int Release = -1;

    explicit StalledReader(const fs::path& fifo) {
        int hold[2];
        if (::pipe(hold) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(hold[1]);
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            if (fd < 0)
                ::_exit(1);
            ::fcntl(fd, F_SETPIPE_SZ, 4096);
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(hold[0], &byte, 1);
            ::_exit(0);
        }
        ::close(hold[0]);
        Release = hold[1];
    }
    ~StalledReader() {
        ::close(Release);
        if (Pid > 0)
            ::waitpid(Pid, nullptr, 0);
    }
};

TEST(KeptFiles, AFifoReaderThatStopsReadingNeverHoldsTheGame) {
    const fs::path folder = Folder("stalled");
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dump = folder / "dump.json";
    StalledReader reader(fifo);
    // Far more than the pipe holds. The deadline only ends a run that hangs.
    const Outcome run = RunCommand("timeout 300 " + Sim + " --bot --max-seconds 600 --dump " +
                                   Quoted(dump) + " --record " + Quoted(fifo.string()));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(LinesWith(run.err, "zirks-sim: the recording stopped: cannot write " + fifo.string() +
                                     ": the program reading it took nothing"),
              1)
        << run.err;
    // The game was played to its end.
    EXPECT_EQ(ReadAll(dump).rfind("{\"end\":\"time-limit\"", 0), 0u) << ReadAll(dump);
}

TEST(KeptFiles, ASlowReaderGetsTheWholeRecordingByteForByte) {
    const fs::path folder = Folder("slow");
    const std::string file = folder / "file.zrec";
    const std::string piped = folder / "piped.zrec";
    const std::string game = " --bot --max-seconds 300 --record ";
    ASSERT_EQ(RunCommand(Sim + game + Quoted(file)).status, 0);
    // The smallest pipe there is, read a byte at a time: the game runs far ahead of it.
    const Outcome run =
        RunCommand(Sim + game +
                   "- | perl -e 'fcntl(STDIN, 1031, 4096); binmode STDIN; binmode STDOUT; "
                   "while (sysread(STDIN, my $b, 1)) { print $b }' >" +
                   Quoted(piped));
    EXPECT_EQ(run.status, 0) << run.err;
    // Nothing said but, in the joystick build, that the keyboard steers.
#ifdef ZIRKS_JOYSTICK
    EXPECT_EQ(run.err, "No joystick found: the keyboard steers.\n");
#else
    EXPECT_EQ(run.err, "");
#endif
    const std::string whole = ReadAll(file);
    EXPECT_GT(whole.size(), 16384u);
    EXPECT_TRUE(ReadAll(piped) == whole) << ReadAll(piped).size() << " bytes, not " << whole.size();
}

TEST(KeptFiles, AGameTheOutboxCannotTakeIsNotSaidToBeKept) {
    const fs::path folder = Folder("outbox");
    // A file where the outbox folder should be, as a full disk or a mistake leaves it.
    WriteFile(folder / "outbox", "not a folder");
    std::string said;
    board::PlayForBoard player({"http://127.0.0.1:9", "Ada", "all"}, folder,
                               [&](const std::string& line) { said += line + "\n"; });
    const board::GameToken token{"1." + std::string(64, 'a'), 0, 1};
    const board::Delivery delivery = player.SendGame(token, "a recording", "score 0, level 1");
    EXPECT_NE(said.find("the game cannot be kept to send"), std::string::npos) << said;
    EXPECT_EQ(app::DeliveryLine(delivery), "NOT KEPT: SEE THE TERMINAL");
    EXPECT_FALSE(player.KeepGame(token, "a recording", "score 0, level 1"));
    EXPECT_EQ(ReadAll(folder / "outbox"), "not a folder");
}

// What the end panel says of a game sent: a line within its 30 columns, and a game held for
// a person's look is not one said to be on the board.
TEST(KeptFiles, TheEndPanelSaysWhatTheBoardDidWithTheGame) {
    board::Delivery held;
    held.What = board::Delivery::Kind::Counted;
    held.Held = true;
    board::Delivery ranked;
    ranked.What = board::Delivery::Kind::Counted;
    ranked.Rank = 12;
    const struct {
        board::Delivery delivery;
        const char* line;
    } cases[] = {
        {held, "COUNTED: LISTED AFTER A LOOK"},
        {ranked, "COUNTED: RANK 12 ON THE BOARD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::DeliveryLine(c.delivery), c.line);
        EXPECT_LE(app::DeliveryLine(c.delivery).size(), 30u);
    }
}

} // namespace
} // namespace zirks::testing
