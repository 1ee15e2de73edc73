// The settings file of serve and verify, read through two small commands of the same
// shape: what a file sets, what the command line keeps, and what is refused, with the
// file, the line and the setting named.

#include "app/board/SettingsFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using zirks::boardapp::ReadSettingsFile;
using zirks::boardapp::SettingsError;

struct Values {
    std::string Listen = "127.0.0.1:8080";
    int Workers = 2;
    bool Quiet = false;
    double Lease = 300;
    std::vector<std::string> Origins = {};
};

struct Case {
    const char* Name;
    std::string Text;
    std::vector<std::string> Arguments;
    // The message's part after "FILE, "; empty when the file is good.
    std::string Refused;
    // A refused case leaves this at the defaults; the test looks at it just when Refused is empty.
    Values Expected = {};
};

// Reads `text` as the settings of `serve`, with `arguments` after it on the command line.
// The values `serve` ends with; throws SettingsError.
Values Read(const std::string& file, const std::string& text,
            const std::vector<std::string>& arguments) {
    {
        // Binary mode keeps a case's "\r\n" as those two bytes on every platform. The block around
        // the stream closes it, so the text is on disk before the file is read below.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // The options below hold references into this object and write through them, both in parse and
    // in ReadSettingsFile, so it has to outlive both calls.
    Values values;
    CLI::App cli("test");
    CLI::App* serve = cli.add_subcommand("serve");
    serve->add_option("--listen", values.Listen);
    // This check is what turns 999 down with "Value 999 not in range"; a value from the file has
    // to pass it just as one from the command line does.
    serve->add_option("--workers", values.Workers)->check(CLI::Range(0, 256));
    serve->add_flag("--quiet", values.Quiet);
    serve->add_option("--allow-origin", values.Origins);
    std::string hidden;
    serve->add_option("--hidden", hidden)->group("");
    CLI::App* verify = cli.add_subcommand("verify");
    // The same option name as in serve, but of another type and with no range. A file's "workers =
    // 999" must still be refused, so it has to be judged by the option of the command that runs.
    double verifyWorkers = 0;
    verify->add_option("--workers", verifyWorkers);
    // Bound to the Values of serve on purpose: if "lease = 30" were applied to verify instead of
    // being passed over, Lease would change from 300 and the test would see it.
    verify->add_option("--lease", values.Lease);
    for (CLI::App* command : {serve, verify})
        zirks::boardapp::AddSettingsFile(*command);
    // The subcommand comes first, so that --config and the case's own arguments after it are taken
    // by serve.
    std::vector<std::string> line = {"serve", "--config", file};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(line.rbegin(), line.rend());
    // Parsing comes before the settings are read: that gives the file's path and shows which
    // options the command line has set already. With "--workers 7" given, the file's "workers = 3"
    // then changes nothing.
    cli.parse(reversed);
    ReadSettingsFile(*serve, {serve, verify});
    return values;
}

const Case Cases[] = {
    {"settings set options",
     "listen = 127.0.0.1:9\nworkers = 4\n",
     {},
     "",
     {.Listen = "127.0.0.1:9", .Workers = 4}},
    {"comments, blanks, CR LF and capitals",
     "# the board\n\n  WORKERS = 3  # three\r\n",
     {},
     "",
     {.Workers = 3}},
    {"the command line wins",
     "workers = 3\nlisten = 127.0.0.1:9\n",
     {"--workers", "7"},
     "",
     {.Listen = "127.0.0.1:9", .Workers = 7}},
    {"a flag set yes", "quiet = yes\n", {}, "", {.Quiet = true}},
    {"a flag set off", "quiet = off\n", {}, "", {.Quiet = false}},
    {"the other command's setting is passed over", "lease = 30\n", {}, "", {}},
    {"an unknown setting",
     "workers = 1\ncolour = red\n",
     {},
     "line 2: there is no setting \"colour\""},
    {"an option for tests only", "hidden = x\n", {}, "line 1: there is no setting \"hidden\""},
    {"the file naming another",
     "config = other.conf\n",
     {},
     "line 1: there is no setting \"config\""},
    {"a value out of range",
     "\nworkers = 999\n",
     {},
     "line 2: workers = 999: Value 999 not in range"},
    {"a value that is no number", "workers = many\n", {}, "line 1: workers = many:"},
    {"a bad value given on the command line too",
     "workers = 999\n",
     {"--workers", "1"},
     "",
     {.Workers = 1}},
    {"a flag that is neither", "quiet = perhaps\n", {}, "line 1: quiet = perhaps:"},
    {"a line without =", "workers 4\n", {}, "line 1: \"workers 4\" is not `name = value`"},
    {"a setting given twice",
     "workers = 1\n#\nworkers = 2\n",
     {},
     "line 3: workers is set again (first on line 1)"},
    {"a setting without a value", "listen =\n", {}, "line 1: listen has no value"},
    {"a repeatable setting takes a line for each value",
     "allow-origin = https://a.example\nallow-origin = https://b.example\n",
     {},
     "",
     {.Origins = {"https://a.example", "https://b.example"}}},
    {"the command line's values of a repeatable setting win",
     "allow-origin = https://a.example\nallow-origin = https://b.example\n",
     {"--allow-origin", "https://c.example"},
     "",
     {.Origins = {"https://c.example"}}},
};

// googletest finds this by the argument's type and prints a failing case by its name instead of as
// raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.Name;
}

class BoardSettingsFile : public ::testing::TestWithParam<Case> {};

TEST_P(BoardSettingsFile, ReadsOrRefuses) {
    const Case& c = GetParam();
    // A file for each case: the cases may run at once, each in a process of its own.
    std::string file = std::string(ZIRKS_OUTPUT_DIR) + "/settings-";
    // The running test's name holds a slash, as in ReadsOrRefuses/a_flag_set_yes; turned into an
    // underscore, it can't point into a folder that isn't there. The cast is needed because
    // isalnum is undefined for negative char values.
    for (const char ch :
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
        file += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    file += ".conf";
    // Deletes the file however the test is left: by the early return, by FAIL or by an exception.
    // It refers to `file`, which is declared before it and so outlives it.
    struct Removed {
        const std::string& File;
        ~Removed() { std::filesystem::remove(File); }
    } removed{file};
    std::filesystem::create_directories(ZIRKS_OUTPUT_DIR);
    if (c.Refused.empty()) {
        const Values got = Read(file, c.Text, c.Arguments);
        EXPECT_EQ(got.Listen, c.Expected.Listen);
        EXPECT_EQ(got.Workers, c.Expected.Workers);
        EXPECT_EQ(got.Quiet, c.Expected.Quiet);
        EXPECT_EQ(got.Origins, c.Expected.Origins);
        EXPECT_EQ(got.Lease, 300) << "verify's setting reached serve";
        return;
    }
    try {
        Read(file, c.Text, c.Arguments);
        FAIL() << "the file was taken";
    } catch (const SettingsError& error) {
        // Found at 0 means the message starts with the path and the expected text; whatever
        // follows, such as the library's own wording after "workers = many:", is left open.
        EXPECT_EQ(std::string(error.what()).find(file + ", " + c.Refused), 0u) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardSettingsFile, ::testing::ValuesIn(Cases),
                         [](const auto& test) {
                             // googletest takes only letters, digits and underscores in the name
                             // of a parameterized case, hence the replacement.
                             std::string name;
                             for (const char ch : std::string(test.param.Name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(BoardSettingsFileMissing, IsNamed) {
    CLI::App cli("test");
    CLI::App* serve = cli.add_subcommand("serve");
    zirks::boardapp::AddSettingsFile(*serve);
    // Written last first by hand, as Read does by reversing: this is "serve --config
    // /no/such/zirks-board.conf". Parsing has to accept the missing path, since the error is
    // expected from ReadSettingsFile.
    cli.parse(std::vector<std::string>{"/no/such/zirks-board.conf", "--config", "serve"});
    try {
        ReadSettingsFile(*serve, {serve});
        FAIL() << "a missing file was taken";
    } catch (const SettingsError& error) {
        EXPECT_STREQ(error.what(), "there is no settings file /no/such/zirks-board.conf");
    }
}

} // namespace
