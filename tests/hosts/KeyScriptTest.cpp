#include "hosts/virtual/KeyScript.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(script[0].Key, std::string("\0\x4B", 2));
    EXPECT_EQ(script[0].Line, 3);
    EXPECT_EQ(script[1].Key, " ");
    EXPECT_EQ(script[2].AtMs, 1235);
    EXPECT_EQ(script[2].Key, "A");
    EXPECT_EQ(script[3].Key, std::string("\0\x44", 2));
    EXPECT_EQ(script[4].AtMs, 2001);
    EXPECT_EQ(script[4].Key, ";");
    EXPECT_EQ(script[5].Key, "\x1b");
}

TEST(KeyScript, PauseIsAnEventOfItsOwn) {
    const KeyScript script = ParseKeyScript("1 Pause\n2 pause\n");
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[0].What, ScriptEvent::Kind::Pause);
    EXPECT_EQ(script[1].What, ScriptEvent::Kind::Pause);
    EXPECT_EQ(script[1].AtMs, 2000);
    EXPECT_FALSE(KeyFromName("Pause"));
}

TEST(KeyScript, NamesEveryKeyInTheGamesOwnCodes) {
    struct Case {
        const char* name;
        std::string key;
    };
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
        {"9999999999999 a\n", 1, "not a time"},
    };
    for (const Case& c : cases) {
        try {
            ParseKeyScript(c.script);
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const ScriptError& error) {
            EXPECT_EQ(error.Line(), c.line) << c.script;
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.script << " -> " << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.line), 0), 0u);
        }
    }
}

TEST(KeyScript, ComparesTimesAsWrittenNotAsRounded) {
    // Both lines fall due at 1000 ms, yet the second time is the earlier one.
    EXPECT_THROW(ParseKeyScript("1.0004 a\n1.0001 b\n"), ScriptError);
    EXPECT_EQ(ParseKeyScript("1.0001 a\n1.0004 b\n1.0004 c\n").size(), 3u);
}

TEST(KeyScript, RoundsAndCeilsDecimalsExactly) {
    EXPECT_EQ(ThousandthsFromDecimal("1.0005"), 1001);
    EXPECT_EQ(ThousandthsFromDecimal("1.00049999999999999999"), 1000);
    EXPECT_EQ(ThousandthsFromDecimal("36000"), 36000000);
    EXPECT_EQ(ThousandthsFromDecimal("3."), 3000);
    EXPECT_EQ(ThousandthsFromDecimal(".25"), 250);
    EXPECT_EQ(ThousandthsFromDecimal("0.0001", true), 1);
    EXPECT_EQ(ThousandthsFromDecimal("0.001", true), 1);
    EXPECT_FALSE(ThousandthsFromDecimal("1.5s"));
}

} // namespace
} // namespace zirks::hosts
