/*
 * Exercises the key script parser by three routes: text given to ParseKeyScript, a descriptor
 * given to ReadKeyScript, and single names given to KeyFromName. Good scripts are checked event by
 * event for time in milliseconds, kind, key and source line. Bad text must throw ScriptError with
 * the line at fault, while a descriptor that fails or yields too much must throw ScriptReadError.
 * The descriptor tests make their own pipe, terminal or folder handle and close it themselves
 * after the read.
 */
#include "hosts/virtual/KeyScript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace zirks::hosts {
namespace {

TEST(KeyScript, ReadsTimesKeysCommentsAndBlankLines) {
    const KeyScript script = ParseKeyScript("# a short game\n"
                                            "\n"
                                            "0.5 Left   # move\n"
                                            "0.5 Space\n"
                                            "  1.2345 A\n"
                                            "2 F10\n"
                                            "2.0005 ;\n"
                                            "3 esc\n");
    ASSERT_EQ(script.size(), 6u);
    EXPECT_EQ(script[0].AtMs, 500);
    // The length is passed because the key starts with a zero byte, at which a plain C string
    // would end. The second byte, 0x4B, is 75, the code for Left.
    EXPECT_EQ(script[0].Key(), std::string("\0\x4B", 2));
    EXPECT_EQ(script[0].Line, 3);
    EXPECT_EQ(script[1].Key(), " ");
    // Halves round up: 1.2345 s is 1234.5 ms and becomes 1235, and 2.0005 s below becomes 2001.
    EXPECT_EQ(script[2].AtMs, 1235);
    EXPECT_EQ(script[2].Key(), "A");
    EXPECT_EQ(script[3].Key(), std::string("\0\x44", 2));
    EXPECT_EQ(script[4].AtMs, 2001);
    EXPECT_EQ(script[4].Key(), ";");
    EXPECT_EQ(script[5].Key(), "\x1b");
}

TEST(KeyScript, PauseIsAnEventOfItsOwn) {
    const KeyScript script = ParseKeyScript("1 Pause\n2 pause\n");
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[0].What, ScriptEvent::Kind::Pause);
    EXPECT_EQ(script[1].What, ScriptEvent::Kind::Pause);
    EXPECT_EQ(script[1].AtMs, 2000);
    // Pause has no key code, so the parser cannot get it from the name lookup and has to tell it
    // apart as an event kind.
    EXPECT_FALSE(KeyFromName("Pause"));
}

TEST(KeyScript, NamesEveryKeyInTheGamesOwnCodes) {
    struct Case {
        const char* name;
        std::string key;
    };
    // The braces build the string from two chars, so the leading zero byte is kept. F12's 134 does
    // not fit a signed char, but the cast keeps the same byte, 0x86.
    const auto ext = [](int code) { return std::string{'\0', static_cast<char>(code)}; };
    const Case cases[] = {
        {"Esc", "\x1b"},     {"Space", " "},    {"Enter", "\r"},   {"Tab", "\t"},
        {"Backspace", "\b"}, {"Up", ext(72)},   {"Down", ext(80)}, {"Left", ext(75)},
        {"Right", ext(77)},  {"Home", ext(71)}, {"End", ext(79)},  {"PgUp", ext(73)},
        {"PgDn", ext(81)},   {"Ins", ext(82)},  {"Del", ext(83)},  {"F1", ext(59)},
        {"F10", ext(68)},    {"F12", ext(134)}, {"x", "x"},        {"~", "~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyFromName(c.name), c.key) << c.name;
    // Near misses must fail: F11 is refused though F10 and F12 are known, and a blank is refused
    // though Space yields one.
    for (const char* bad : {"F11", "F0", "Escape", "ab", " "})
        EXPECT_FALSE(KeyFromName(bad)) << bad;
}

TEST(KeyScript, NamesTheLineOfEveryFault) {
    struct Case {
        const char* script;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"1 a\nLeft\n", 2, "expected a time and a key"},
        {"1 Pause Left\n", 1, "expected one key after the time"},
        {"x Left\n", 1, "not a time"},
        {"-1 Left\n", 1, "not a time"},
        {"1e3 Left\n", 1, "not a time"},
        {". Left\n", 1, "not a time"},
        {"1 a\n\n# late\n0.5 b\n", 4, "earlier than the line before"},
        {"1 Escape\n", 1, "unknown key \"Escape\""},
        {"1 F11\n", 1, "unknown key"},
        {"1 Left Right\n", 1, "one key"},
        {"1 stick 300 0\n", 1, "stick X Y"},
        {"1 stick 5\n", 1, "stick X Y"},
        {"1 button sideways\n", 1, "button down"},
        {"9999999999999 a\n", 1, "more than 12 digits before the point"},
    };
    for (const Case& c : cases) {
        try {
            ParseKeyScript(c.script);
            // Reached only if nothing was thrown. It records the failure without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.Line(), c.line) << c.script;
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.script << " -> " << error.what();
            // With a start position of 0, rfind can match only at the front, so this checks that
            // the message begins with the line number.
            EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.line), 0), 0u);
        }
    }
}

TEST(KeyScript, ComparesTimesAsWrittenNotAsRounded) {
    // Both lines fall due at 1000 ms, yet the second time is the earlier one.
    EXPECT_THROW(ParseKeyScript("1.0004 a\n1.0001 b\n"), ScriptError);
    // Equal times are accepted, so several events may share one moment; only a step backwards is a
    // fault.
    EXPECT_EQ(ParseKeyScript("1.0001 a\n1.0004 b\n1.0004 c\n").size(), 3u);
}

TEST(KeyScript, BoundsTheLengthOfALine) {
    // "1 a" is 3 bytes, so the padding brings the line to exactly MaxLineBytes. The newline is not
    // counted, but trailing blanks are: the one added below makes 4097.
    const std::string longest = "1 a" + std::string(MaxLineBytes - 3, ' ');
    EXPECT_EQ(ParseKeyScript(longest + "\n2 b").size(), 2u);
    try {
        ParseKeyScript("0 a\n" + longest + " \n2 b\n");
        ADD_FAILURE() << "a line of 4097 bytes was taken";
    } catch (const ScriptError& error) {
        EXPECT_EQ(error.Line(), 2);
        EXPECT_EQ(std::string(error.what()), "line 2: the line is longer than 4096 bytes");
    }
}

// Reads a script through a pipe, written in pieces that split lines anywhere.
KeyScript ReadThroughPipe(const std::string& text) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    // All the text is written and the write end closed before reading starts, on this one thread.
    // A text too big for the pipe would block here for ever, and an open write end would keep the
    // reader from seeing the end.
    std::string rest = text;
    // The pipe holds far more than these scripts.
    while (!rest.empty()) {
        const std::size_t piece = std::min<std::size_t>(rest.size(), 7);
        EXPECT_EQ(::write(ends[1], rest.data(), piece), static_cast<ssize_t>(piece));
        rest.erase(0, piece);
    }
    ::close(ends[1]);
    try {
        KeyScript script = ReadKeyScript(ends[0]);
        ::close(ends[0]);
        return script;
    } catch (...) {
        ::close(ends[0]);
        // Passed on once the read end is closed, so that callers can still expect a ScriptError.
        throw;
    }
}

TEST(KeyScript, ReadsAFileAsItReadsText) {
    const std::string text =
        "\xEF\xBB\xBF# moves\r\n0.5 Left\r\n\n0.75 stick 0 255\n1 button down\n"
        "2 Esc";
    const KeyScript read = ReadThroughPipe(text);
    const KeyScript parsed = ParseKeyScript(text);
    ASSERT_EQ(read.size(), 4u);
    ASSERT_EQ(parsed.size(), 4u);
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].AtMs, parsed[i].AtMs);
        EXPECT_EQ(read[i].What, parsed[i].What);
        EXPECT_EQ(read[i].Key(), parsed[i].Key());
        EXPECT_EQ(read[i].X(), parsed[i].X());
        EXPECT_EQ(read[i].Y(), parsed[i].Y());
        EXPECT_EQ(read[i].Down(), parsed[i].Down());
        EXPECT_EQ(read[i].Line, parsed[i].Line);
    }
    EXPECT_EQ(read[0].Key(), std::string("\0\x4B", 2));
    EXPECT_EQ(read[1].X(), 0);
    EXPECT_EQ(read[1].Y(), 255);
    EXPECT_TRUE(read[2].Down());
    EXPECT_EQ(read[3].Line, 6);
    EXPECT_THROW(ReadThroughPipe("0 a\n" + std::string(5000, 'x') + "\n"), ScriptError);
}

TEST(KeyScript, AReadErrorPartWayIsNotTheEndOfTheScript) {
    // A terminal whose other side has gone gives what was written, then an error.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Both lines are complete and valid, so a reader that took the error for the end would return
    // two events and throw nothing.
    const std::string lines = "0.5 Left\n0.6 Right\n";
    ASSERT_EQ(::write(slave, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(slave);
    try {
        ReadKeyScript(master);
        ADD_FAILURE() << "the error was taken for the end of the script";
    } catch (const ScriptReadError& error) {
        EXPECT_NE(std::string(error.what()).find("Input/output error"), std::string::npos)
            << error.what();
    }
    ::close(master);
    // A folder opens but cannot be read.
    const int folder = ::open("/", O_RDONLY);
    ASSERT_GE(folder, 0);
    EXPECT_THROW(ReadKeyScript(folder), ScriptReadError);
    ::close(folder);
}

// A script of endless good lines (here through a pipe, as from a program that never stops)
// is refused once it is larger than any script, not read into memory to its end.
TEST(KeyScript, AScriptLargerThanAnyIsRefused) {
    // The writer finds the reader gone by EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // The writer needs its own thread: a pipe holds far less than this script, so its writes block
    // until ReadKeyScript drains them.
    std::thread writer([out = pipe[1]] {
        std::string lines;
        // Every line has the same time, so no ordering fault can stop the read before the size
        // limit does.
        for (int i = 0; i < 4096; ++i)
            lines += "1 Left\n";
        // Twice the largest at most, and no more once the reader has gone.
        for (std::size_t written = 0; written < 2 * LargestKeyScript;) {
            const ssize_t put = ::write(out, lines.data(), lines.size());
            if (put <= 0)
                break;
            written += static_cast<std::size_t>(put);
        }
        ::close(out);
    });
    try {
        ReadKeyScript(pipe[0]);
        ADD_FAILURE() << "a script of " << 2 * LargestKeyScript << " bytes was read";
    } catch (const ScriptReadError& error) {
        EXPECT_EQ(std::string(error.what()), "larger than any key script (32 MB)");
    }
    ::close(pipe[0]);
    // Joined only after the read end is closed. A writer blocked on a full pipe is freed by that
    // close, so joining first could hang.
    writer.join();
}

} // namespace
} // namespace zirks::hosts
