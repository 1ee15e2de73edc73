// zirks-sim's files: a result that cannot be written is an error, two results never
// share a file, a script that cannot be read is an error, and what a message quotes
// is safe to show on a terminal.

#include "RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirks::testing {
namespace {

namespace fs = std::filesystem;

// Already quoted for the shell, so this is the start of a command line and not a path: tests
// append options to it as plain text, and it must not go through Quoted again.
const std::string Sim = Quoted(ZIRKS_SIM);

// A fresh folder for one test, holding a file with known contents.
fs::path Folder(const std::string& name) {
    // The folder is handed back empty; each test then writes the files it needs.
    const fs::path folder = OutputPath("files-" + name);
    // Leftovers of an earlier run would show up in Listing's exact comparisons, and the FIFO test
    // asks for the same folder once per reading, where mkfifo fails if the name still exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Names only, without their folder. The iterator leaves out just "." and "..", so a hidden
// temporary file is listed too.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order of directory_iterator is unspecified; sorting lets callers compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes to /dev/full fail with "No space left on device", which brings about a full disk without
// filling one. Failing to write is status 1, while refused options and unreadable scripts end with
// 2 in the tests below.
TEST(SimFiles, AResultThatCannotBeWrittenFailsNamingTheFileAndTheReason) {
    struct Case {
        std::string command;
        std::string says;
    };
    // RunCommand wraps each command in braces before redirecting it, so a redirection written here
    // is applied later and wins: ">/dev/full" replaces the capture file, and ">&-" starts the
    // program with standard output closed.
    const Case cases[] = {
        {Sim + " --max-seconds 1 --dump /dev/full", "cannot write /dev/full (--dump): No space"},
        {Sim + " --bot --max-seconds 30 --trace /dev/full",
         "cannot write /dev/full (--trace): No space"},
        {Sim + " --max-seconds 1 --screenshot /dev/full",
         "cannot write /dev/full (--screenshot): No space"},
        {Sim + " --max-seconds 1 --dump - >/dev/full", "cannot write standard output (--dump)"},
        {Sim + " --max-seconds 1 --dump - >&-", "cannot write standard output (--dump)"},
        {Sim + " --max-seconds 1 --screenshot - >&-",
         "cannot write standard output (--screenshot)"},
        {Sim + " --bot --max-seconds 30 --trace - >&-", "cannot write standard output (--trace)"},
        {Sim + " --help >/dev/full", "cannot write standard output"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunCommand(c.command);
        EXPECT_EQ(run.status, 1) << c.command << "\n" << run.err;
        // The message is a line of its own (the joystick build may say before it that the
        // keyboard steers).
        const std::size_t at = run.err.find(c.says);
        // An ASSERT, as the lines below use the position as an index.
        ASSERT_NE(at, std::string::npos) << c.command << "\n" << run.err;
        // Searching backwards from the message finds the end of the line before it, and finding
        // none means it stands on the first line. After a 39-character notice the newline is at
        // 39, so the line starts at 40 and its first 11 characters must be "zirks-sim: ".
        const std::size_t newline = run.err.rfind('\n', at);
        const std::size_t line = newline == std::string::npos ? 0 : newline + 1;
        EXPECT_EQ(run.err.compare(line, 11, "zirks-sim: "), 0) << run.err;
    }
}

TEST(SimFiles, AFileSystemFilledPartWayLeavesTheFileThatWasThere) {
    const fs::path folder = Folder("full");
    const std::string trace = (folder / "trace.jsonl").string();
    // Known old contents, to tell a file left alone from one emptied or half written.
    WriteFile(trace, "the trace before\n");
    // A file size limit stands for a small file system: the bot's trace passes 1 KiB
    // after a few landings.
    const Outcome run = RunCommand("ulimit -f 1; trap '' XFSZ; " + Sim +
                                   " --bot --max-seconds 120 --trace " + trace);
    // Going past the size limit raises SIGXFSZ, which would kill the program. The empty trap
    // ignores that signal, and an ignored signal stays ignored in the programs the shell starts,
    // so the write fails with "File too large" and the program can report it and exit with 1.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write " + trace + " (--trace): File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadAll(trace), "the trace before\n");
    // The trace being alone in the folder shows that the failed run cleaned up after itself.
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"trace.jsonl"}) << "a temporary file left";
}

TEST(SimFiles, AResultReplacesItsFileWholeAndKeepsItsPermissions) {
    const fs::path folder = Folder("replace");
    const std::string dump = (folder / "dump.json").string();
    // Far longer than the dump of a one-second run: if the new text were written over the old
    // without cutting it, the file would still end in 'x' and the newline check below would fail.
    WriteFile(dump, std::string(100000, 'x'));
    // Mode 0640 differs from the 0644 that a newly created file gets under the common umask 022,
    // so a replacement that forgets to copy the permissions is noticed.
    fs::permissions(dump, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is relative, so it is resolved from the link's own folder. The run is given the
    // link, and the checks then read the file behind it.
    fs::create_symlink("dump.json", folder / "link.json");
    const Outcome run =
        RunCommand(Sim + " --max-seconds 1 --dump " + (folder / "link.json").string());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = ReadAll(dump);
    EXPECT_EQ(written.rfind("{\"end\":\"time-limit\"", 0), 0u) << written.substr(0, 80);
    EXPECT_EQ(written.back(), '\n');
    EXPECT_TRUE(fs::is_symlink(folder / "link.json")) << "the link is kept, its file replaced";
    // The mask keeps the permission bits and drops set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"dump.json", "link.json"}));
}

TEST(SimFiles, TwoOptionsNamingOneFileAreRefusedBeforeTheRun) {
    const fs::path folder = Folder("shared");
    const std::string a = (folder / "a.json").string();
    WriteFile(a, "kept\n");
    fs::create_symlink("a.json", folder / "link.json");
    // A hard link has a path of its own that resolves to nothing else, so only the identity of the
    // file tells that the two names are one.
    fs::create_hard_link(a, folder / "hard.json");
    const std::string keys = (folder / "moves.keys").string();
    WriteFile(keys, "0.5 Esc\n");
    struct Case {
        std::string options;
        std::string says;
    };
    // This file does not exist yet, so there is no file identity to compare: the two spellings can
    // only be matched by resolving their paths.
    const std::string absent = (folder / "new.json").string();
    const std::string absentOther = folder.string() + "/./sub/../new.json";
    // The folder has to exist for "sub/.." in the other spelling to lead back here.
    fs::create_directories(folder / "sub");
    // The messages name the options in a fixed order, not the order given: "--trace - --dump -" is
    // still reported as "--dump and --trace". With standard output redirected to a.json,
    // /dev/stdout is another name for the file that "--dump -" writes.
    const Case cases[] = {
        {"--dump " + a + " --trace " + a, "--dump and --trace name the same file"},
        {"--dump " + a + " --trace " + folder.string() + "/./a.json", "--dump and --trace"},
        {"--dump " + a + " --trace " + (folder / "link.json").string(), "--dump and --trace"},
        {"--screenshot " + (folder / "hard.json").string() + " --dump " + a,
         "--screenshot and --dump name the same file"},
        {"--dump " + absent + " --trace " + absentOther, "--dump and --trace"},
        {"--screenshot - --dump -", "--screenshot and --dump both write to standard output"},
        {"--trace - --dump -", "--dump and --trace both write to standard output"},
        {"--dump - --trace /dev/stdout >" + a, "--dump and --trace"},
        {"--keys " + keys + " --dump " + keys, "--keys and --dump name the same file"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunCommand(Sim + " --max-seconds 1 " + c.options);
        EXPECT_EQ(run.status, 2) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.options << "\n" << run.err;
        // The script is both input and output in the last case, so a run that opened its result
        // before refusing would have emptied it. In the case with ">" it is the shell that empties
        // a.json, so that file is not compared here.
        EXPECT_EQ(ReadAll(keys), "0.5 Esc\n");
    }
    // The refusal comes before any result file is created.
    EXPECT_FALSE(fs::exists(absent));
    // Files that only look alike are two files.
    const Outcome apart = RunCommand(Sim + " --max-seconds 1 --dump " + absent + " --trace " +
                                     (folder / "sub" / "new.json").string());
    EXPECT_EQ(apart.status, 0) << apart.err;
}

TEST(SimFiles, AScriptThatCannotBeReadIsAnError) {
    struct Case {
        std::string command;
        std::string says;
    };
    // /dev/zero never ends and never holds a newline, so these cases finish only because the
    // reader gives up at its line limit instead of looking for the end of the line.
    const Case cases[] = {
        {Sim + " --keys " + OutputPath(""),
         "cannot read key script " + OutputPath("") + ": Is a directory"},
        {Sim + " --keys - <&-", "cannot read key script from standard input"},
        {Sim + " --keys - </dev/zero",
         "standard input: line 1: the line is longer than 4096 bytes"},
        {Sim + " --keys /dev/zero", "/dev/zero: line 1: the line is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        // RunCommand gives standard input from /dev/null; these commands choose their own.
        const Outcome run = RunCommand(c.command);
        EXPECT_EQ(run.status, 2) << c.command << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.command << "\n" << run.err;
        // The complaint belongs on the error stream alone; standard output may be feeding another
        // program.
        EXPECT_EQ(run.out, "");
    }
}

TEST(SimFiles, MessagesQuoteLittleAndNothingUnprintable) {
    const fs::path folder = Folder("messages");
    struct Case {
        std::string script;
        std::string says;
    };
    // The script with a zero byte passes its length, 6, since a plain literal would end at that
    // byte. The byte order mark is a literal of its own because "\xbf2" would be read as one
    // longer hex escape. Valid UTF-8 such as "\xc3\xa9" is quoted as it is, while control bytes,
    // invalid bytes and a mark beyond the first line come out as \x escapes.
    const Case cases[] = {
        {"1 " + std::string(3000, 'k') + "\n", "unknown key \"" + std::string(60, 'k') + "\"..."},
        {std::string("1 a\0b\n", 6), "unknown key \"a\\x00b\""},
        {"1 \x1b[31mred\n", "unknown key \"\\x1B[31mred\""},
        {"1 \xff\xfe\n", "unknown key \"\\xFF\\xFE\""},
        {"1 \xc3\xa9t\xc3\xa9\n", "unknown key \"\xc3\xa9t\xc3\xa9\""},
        {"1 a\n\xef\xbb\xbf"
         "2 b\n",
         "line 2: \"\\xEF\\xBB\\xBF2\" is not a time"},
        {"1e3 a\n", "line 1: \"1e3\" is not a time"},
        {"1234567890123 a\n", "more than 12 digits before the point"},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string path = (folder / ("bad-" + std::to_string(++number) + ".keys")).string();
        WriteFile(path, c.script);
        const Outcome run = RunCommand(Sim + " --max-seconds 1 --keys " + path);
        EXPECT_EQ(run.status, 2) << path;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << path << "\n" << run.err;
        // The path is allowed for separately because its length depends on where the tests are
        // built. The bound catches a message that repeats all 3000 characters of the first script.
        EXPECT_LT(run.err.size(), 200u + path.size()) << run.err;
        // The last byte is left out as the closing newline; another newline would fail the check,
        // so the message must also be a single line. The cast matters where char is signed: 0xC3
        // would be negative there and count as below 0x20.
        for (const char byte : run.err.substr(0, run.err.size() - 1))
            EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20) << path << "\n" << run.err;
    }
    // "0x10" and "+5" are forms that strtol-like parsing can accept, "1.0" has a whole number in
    // front, and the twenty nines exceed 64 bits, so a parser that wraps or stops early would let
    // them through.
    for (const char* level : {"abc", "0x10", "+5", "1.0", "", "99999999999999999999"}) {
        const Outcome run = RunCommand(Sim + " --max-seconds 1 --level '" + level + "'");
        EXPECT_EQ(run.status, 2) << level;
        EXPECT_NE(run.err.find("is not a level (a whole number from 1 to 32)"), std::string::npos)
            << run.err;
    }
    const Outcome option = RunCommand(Sim + " $'--\\x1b[2Jx'");
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err.find('\x1b'), std::string::npos) << option.err;
}

TEST(SimFiles, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
    const fs::path folder = Folder("bom");
    const std::string plain = (folder / "plain.keys").string();
    const std::string marked = (folder / "marked.keys").string();
    WriteFile(plain, "0.5 Left\r\n0.6 Down\r\n3 Esc\r\n");
    // The mark is split from the text because the "0" after it would otherwise be taken into the
    // hex escape.
    WriteFile(marked, "\xef\xbb\xbf"
                      "0.5 Left\r\n0.6 Down\r\n3 Esc\r\n");
    const Outcome a = RunCommand(Sim + " --keys " + plain + " --dump -");
    const Outcome b = RunCommand(Sim + " --keys " + marked + " --dump -");
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    // Equal output alone could mean that both scripts were ignored; ending by Esc shows that they
    // were played to their last line.
    EXPECT_NE(a.out.find("\"end\":\"esc\""), std::string::npos) << a.out;
}

// A FIFO to read from is waited on until a program writes into it, and the wait is said
// as it begins, as --record says it waits for a reader.
TEST(SimFiles, AFifoToReadFromIsWaitedForAndTheWaitIsSaid) {
    struct Reading {
        const char* Name;
        std::string Command;
        const char* Says;
    };
    // Without the two display variables the window program has no X11 or Wayland display named to
    // it, so the wait has to be announced without one.
    const std::string zirks = "env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(ZIRKS_WINDOW);
    const Reading readings[] = {
        {"zirks --replay", zirks + " --replay ", "zirks: waiting for a program to write into"},
        {"zirks-sim --replay", Sim + " --replay ", "zirks-sim: waiting for a program to write"},
        {"zirks-sim --keys", Sim + " --max-seconds 1 --keys ",
         "zirks-sim: waiting for a program to write"},
    };
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.Name);
        const fs::path folder = Folder("fifo");
        const fs::path fifo = folder / "in.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        Outcome outcome;
        // RunCommand returns only when the program ends, and the program waits for this test to
        // write, so it needs a thread of its own. That thread fills outcome, which may be read
        // only after the join.
        std::thread program([&] { outcome = RunCommand(reading.Command + Quoted(fifo)); });
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The same name RunCommand builds for the error file, so the text can be read while the
        // program still runs. The two must change together.
        const std::string err =
            OutputPath(std::string(test->test_suite_name()) + "." + test->name() + ".err");
        // The limit keeps a program that never announces its wait from hanging the loop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadAll(err).find(reading.Says) == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // An EXPECT, as returning here would destroy a thread not yet joined, which ends the whole
        // test process.
        EXPECT_NE(ReadAll(err).find(reading.Says), std::string::npos) << ReadAll(err);
        // Whatever the wait said, the program is let go: its FIFO has a writer, and ends.
        WriteFile(fifo.string(), "0 Esc\n");
        program.join();
        EXPECT_NE(outcome.err.find(reading.Says), std::string::npos) << outcome.err;
    }
}

// A binary result for standard output is refused when that is a terminal, as a terminal
// would show garbage and obey some of it; nothing is written to it.
TEST(SimFiles, ABinaryResultIsNeverWrittenToATerminal) {
    const std::string zirks = "env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(ZIRKS_WINDOW);
    const std::string commands[] = {zirks + " --record -", Sim + " --max-seconds 1 --record -",
                                    Sim + " --max-seconds 1 --screenshot -"};
    for (const std::string& command : commands) {
        // RunCommand sends standard output to a file, so this test makes a pseudo-terminal: the
        // child writes to its other end, and this end reads what a terminal would have been shown.
        // O_NOCTTY keeps it from becoming the controlling terminal of the tests.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        const std::string err = OutputPath("terminal.err");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child gets the terminal as standard output only; its errors go to a file. Should
            // the shell not start, status 127 cannot be mistaken for the expected 2.
            const int other = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
            ::dup2(other, STDOUT_FILENO);
            ::execl("/bin/sh", "sh", "-c", (command + " 2>" + Quoted(err)).c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << command << ": " << status;
        EXPECT_NE(ReadAll(err).find(" -: standard output is a terminal"), std::string::npos)
            << command << ": " << ReadAll(err);
        // Nothing came to the terminal.
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);
        char byte = 0;
        // The read does not block, so silence cannot hang the test. It gives 0 or -1 when nothing
        // was written, and 1 as soon as a single byte came through.
        EXPECT_LE(::read(terminal, &byte, 1), 0) << command;
        ::close(terminal);
    }
}

TEST(SimFiles, RunningOutOfMemoryIsSaidPlainly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The inner #if stands apart because a compiler without __has_feature could not parse the
    // call, even behind a defined() test on the same line.
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
    // The parentheses confine the limit, about 146 MiB of address space, to the simulator. The
    // script never ends, so reading it must run into the limit; yes then stops on the broken pipe,
    // and the pipeline's status is that of its last command, the simulator's.
    const Outcome run = RunCommand("yes '0 a' | (ulimit -v 150000; " + Sim + " --keys -)");
    EXPECT_EQ(run.status, 1) << run.err;
    // Compared whole, so no other text may come before or after the message.
    EXPECT_EQ(run.err, "zirks-sim: out of memory\n");
}

} // namespace
} // namespace zirks::testing
