/*
 * Checks how settings text becomes a Settings value and how changed values go back to disk.
 * ParseSettings works on a string and uses the file name it is given in its warnings, while
 * LoadSettings and UpdateSettings are run on real paths under the fixture's dir. Problems arrive
 * through a callback that the tests collect in a vector, and a refused value leaves the default
 * standing. SettingsTable ties reading and writing together and is also held against the manual
 * page. Key and button names are judged by the callbacks from KeyNames, so many expectations rest
 * on its small rules.
 */
#include "SavedTesting.h"

#include "saved/Files.h"
#include "saved/Settings.h"

#include <sys/stat.h>

namespace zirks::testing {
namespace {

namespace fs = std::filesystem;
using saved::Action;
using saved::PictureShape;
using saved::Settings;

// Stands in for the host's knowledge of its keys and buttons. Any key name passes except "Nokey",
// even one with raw control bytes, while the only buttons are "a" and "start". A test that needs
// another button name accepted has to extend the list here.
saved::NameCheck KeyNames() {
    saved::NameCheck names;
    names.IsKey = [](std::string_view name) { return name != "Nokey"; };
    names.IsButton = [](std::string_view name) { return name == "a" || name == "start"; };
    return names;
}

// The lines differ in form as well as value: a comment line, an empty line, a trailing comment, a
// name in capitals, a value with a capital, and "quit=Q" without blanks. Values should differ from
// the defaults, as pause-on-focus-loss = off does, or an ignored line would go unnoticed.
TEST(Settings, GoodLinesSetTheirValues) {
    std::vector<std::string> warnings;
    const Settings s = saved::ParseSettings("# my settings\n"
                                            "\n"
                                            "window-size = 1280x960   # large\n"
                                            "window-position = 10,-20\n"
                                            "FULLSCREEN = yes\n"
                                            "picture = square\n"
                                            "video = Wayland\n"
                                            "pause-on-focus-loss = off\n"
                                            "classic-end = true\n"
                                            "colour-signs = on\n"
                                            "level = 12\n"
                                            "left = A, Keypad 4\n"
                                            "quit=Q\n"
                                            "pad-turn = start, a\n"
                                            "repeat-delay = 250\n"
                                            "repeat-interval = 40\n",
                                            "zirks.conf", KeyNames(),
                                            [&](const std::string& w) { warnings.push_back(w); });
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(s.WindowWidth, 1280);
    EXPECT_EQ(s.WindowHeight, 960);
    EXPECT_EQ(s.WindowX, 10);
    EXPECT_EQ(s.WindowY, -20);
    EXPECT_TRUE(s.Fullscreen);
    EXPECT_EQ(s.Picture, PictureShape::Square);
    EXPECT_EQ(s.Video, saved::WindowSystem::Wayland);
    EXPECT_FALSE(s.PauseOnFocusLoss);
    EXPECT_TRUE(s.ClassicEnd);
    EXPECT_TRUE(s.ColourSigns);
    EXPECT_EQ(s.Level, 12);
    // A list is split at commas and keeps its order. The blank after the comma is dropped, but the
    // one inside "Keypad 4" belongs to the name.
    EXPECT_EQ(s.Keys[static_cast<int>(Action::Left)], (std::vector<std::string>{"A", "Keypad 4"}));
    EXPECT_EQ(s.Keys[static_cast<int>(Action::Quit)], (std::vector<std::string>{"Q"}));
    EXPECT_EQ(s.PadButtons[static_cast<int>(Action::Turn)],
              (std::vector<std::string>{"start", "a"}));
    EXPECT_EQ(s.RepeatDelayMs, 250);
    EXPECT_EQ(s.RepeatIntervalMs, 40);
}

TEST(Settings, EachBadLineWarnsOnceNamingItsLineAndKeepsTheDefault) {
    struct Case {
        // The one setting line under test, without its line end.
        const char* line;
        // A part of the expected warning, looked for anywhere in its text, so a case may quote as
        // little as it needs.
        const char* says;
    };
    // The level cases sit on both sides of the range 1 to 32, and "3x" shows that a number with
    // something after it is refused whole. "turn = A," shows the same for lists: the good name A
    // is not kept when an empty one follows it.
    const Case cases[] = {
        {"window-size = huge", "window-size: \"huge\" is not a size"},
        {"window-size = 100x100", "not a size"},
        {"window-position = left", "not a position"},
        {"fullscreen = maybe", "fullscreen: \"maybe\" is not yes or no"},
        {"picture = 16:9", "not 4:3, square or whole"},
        {"video = mir", "video: \"mir\" is not auto, wayland or x11"},
        {"level = 0", "not a level from 1 to 32"},
        {"level = 33", "not a level"},
        {"level = 3x", "not a level"},
        {"repeat-delay = -5", "not a time in milliseconds"},
        {"turn = Nokey", "turn: \"Nokey\" is not a key"},
        {"turn = A,", "an empty name"},
        {"pad-drop = z", "\"z\" is not a gamepad button"},
        {"colour = blue", "unknown setting \"colour\""},
        {"just some words", "expected \"name = value\""},
        {"pause-on-focus-loss =", "is not yes or no"},
    };
    const Settings defaults;
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        const Settings s =
            saved::ParseSettings(std::string("# first\n") + c.line + "\n", "/home/p/zirks.conf",
                                 KeyNames(), [&](const std::string& w) { warnings.push_back(w); });
        // Stops the test here on a wrong count, since the next checks read warnings[0].
        ASSERT_EQ(warnings.size(), 1u) << c.line;
        // rfind with position 0 matches at the start only, so this asks for a prefix. The bad line
        // is number 2 because the comment line before it is counted too.
        EXPECT_EQ(warnings[0].rfind("/home/p/zirks.conf, line 2: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
        // All these fields are compared for each case, not just the one named on the line, so a
        // bad line that spills into another setting is caught as well.
        EXPECT_EQ(s.WindowWidth, defaults.WindowWidth) << c.line;
        EXPECT_EQ(s.WindowX, defaults.WindowX) << c.line;
        EXPECT_EQ(s.Fullscreen, defaults.Fullscreen) << c.line;
        EXPECT_EQ(s.Picture, defaults.Picture) << c.line;
        EXPECT_EQ(s.Video, defaults.Video) << c.line;
        EXPECT_EQ(s.PauseOnFocusLoss, defaults.PauseOnFocusLoss) << c.line;
        EXPECT_EQ(s.Level, defaults.Level) << c.line;
        EXPECT_EQ(s.RepeatDelayMs, defaults.RepeatDelayMs) << c.line;
        EXPECT_EQ(s.Keys, defaults.Keys) << c.line;
        EXPECT_EQ(s.PadButtons, defaults.PadButtons) << c.line;
    }
}

using SettingsFileTest = SavedFilesTest;

// Neither the file nor its folder has been made here, and that counts as normal: no warning, just
// the defaults.
TEST_F(SettingsFileTest, AMissingFileIsTheDefaultsWithoutAWord) {
    const Settings s = saved::LoadSettings(dir / "none" / "zirks.conf", KeyNames(), warn);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(s.Level, 1);
    EXPECT_TRUE(s.PauseOnFocusLoss);
    EXPECT_FALSE(s.ColourSigns);
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadWarnsAndPlayGoesOn) {
    // A directory where the file should be cannot be read as one.
    std::filesystem::create_directories(dir / "zirks.conf");
    const Settings s = saved::LoadSettings(dir / "zirks.conf", KeyNames(), warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir / "zirks.conf").string()), std::string::npos) << warnings[0];
    EXPECT_EQ(s.Level, 1);
}

TEST_F(SettingsFileTest, UpdatingKeepsEveryOtherLineAndWritesOnlyWhenSomethingChanged) {
    const auto file = dir / "conf" / "zirks.conf";
    // The test has written no file yet, so the call has to create it, with the one setting as its
    // whole text.
    EXPECT_TRUE(saved::UpdateSettings(file, {{"window-size", "800x600"}}, warn));
    EXPECT_EQ(Read(file), "window-size = 800x600\n");
    Write(file, "# mine\nlevel = 4\nwindow-size = 800x600\nfullscreen = no # was yes\n");
    // The value asked for is already in the file, so the call reports success but must leave the
    // file alone. An unchanged modification time is the sign of that.
    const auto written = std::filesystem::last_write_time(file);
    EXPECT_TRUE(saved::UpdateSettings(file, {{"window-size", "800x600"}}, warn));
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_TRUE(saved::UpdateSettings(
        file, {{"window-size", "1024x768"}, {"fullscreen", "yes"}, {"window-position", "5,6"}},
        warn));
    // Settings already present are replaced where they stand and a new one is added at the end.
    // The rewritten fullscreen line loses its trailing "# was yes", while the lines not named in
    // the update stay as they were.
    EXPECT_EQ(Read(file), "# mine\nlevel = 4\nwindow-size = 1024x768\nfullscreen = yes\n"
                          "window-position = 5,6\n");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsFileTest, AnUnwritableDirectoryWarnsAndPlayGoesOn) {
    // A file where the directory should be cannot be made into one, even by root.
    Write(dir / "conf", "not a directory");
    EXPECT_FALSE(saved::UpdateSettings(dir / "conf" / "zirks.conf", {{"fullscreen", "yes"}}, warn));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir / "conf").string()), std::string::npos) << warnings[0];
}

TEST(Settings, RawBytesInALineAreQuotedAndCrLfLineEndsRead) {
    std::vector<std::string> warnings;
    const Settings s = saved::ParseSettings("level = 7\r\nturn = \x1b[2J\x1b]0;x\x07\r\n"
                                            "\x1b[31m = 1\r\n",
                                            "zirks.conf", KeyNames(),
                                            [&](const std::string& w) { warnings.push_back(w); });
    // A carriage return left on the value would make it "7\r", which is not a number, and the
    // level would stay at 1.
    EXPECT_EQ(s.Level, 7);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "zirks.conf, line 3: unknown setting \"\\x1B[31m\"");
    // A key name with the host's check passing is taken as written; the host decides.
    EXPECT_EQ(s.Keys[static_cast<int>(Action::Turn)],
              (std::vector<std::string>{"\x1b[2J\x1b]0;x\x07"}));
    // Both calls collect into the same vector, so the first warning has to go before the second is
    // counted.
    warnings.clear();
    saved::ParseSettings("picture = \x1b[2J\n", "zirks.conf", KeyNames(),
                         [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(
        warnings[0],
        "zirks.conf, line 1: picture: \"\\x1B[2J\" is not 4:3, square or whole; the default stays");
}

// Some editors begin a UTF-8 file with a byte-order mark: the first setting is read as
// any other, and an update keeps the mark.
TEST_F(SettingsFileTest, AByteOrderMarkIsNoPartOfTheFirstSetting) {
    // A \x escape in a literal takes in every hex digit that follows. "\xBFlevel" works because l
    // is not one; a first setting starting with a to f, such as fullscreen, would need the literal
    // split after the mark.
    const Settings s =
        saved::ParseSettings("\xEF\xBB\xBFlevel = 7\nquit = q\n", "zirks.conf", KeyNames(), warn);
    EXPECT_EQ(s.Level, 7);
    EXPECT_TRUE(warnings.empty()) << warnings[0];

    const auto file = dir / "zirks.conf";
    Write(file, "\xEF\xBB\xBFwindow-size = 640x480\nlevel = 3\n");
    ASSERT_TRUE(saved::UpdateSettings(file, {{"window-size", "800x600"}}, warn));
    // The first line is replaced in place. Had the mark been taken as part of the name,
    // window-size would not have been found and a second line would have been added at the end.
    EXPECT_EQ(Read(file), "\xEF\xBB\xBFwindow-size = 800x600\nlevel = 3\n");
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

TEST(Settings, WarningsStopAfterTheFirstFewAndSayHowManyMoreWereSkipped) {
    std::string junk;
    for (int line = 0; line < 5000; ++line)
        junk += "junk " + std::to_string(line) + "\n";
    std::vector<std::string> warnings;
    saved::ParseSettings(junk, "zirks.conf", KeyNames(),
                         [&](const std::string& w) { warnings.push_back(w); });
    // The extra entry is the closing summary.
    ASSERT_EQ(warnings.size(), static_cast<std::size_t>(saved::MostWarnings) + 1);
    EXPECT_EQ(warnings[saved::MostWarnings - 1].rfind("zirks.conf, line 20: ", 0), 0u);
    EXPECT_EQ(warnings.back(), "zirks.conf: 4980 more lines that cannot be read are skipped "
                               "without a word");
}

// Formats each setting, parses the text back and formats again. Comparing the formatted texts
// covers every entry of the table without naming its fields, including lists left out because they
// are empty, which must come back empty.
TEST(SettingsTable, WritesWhatItReads) {
    Settings s;
    s.WindowWidth = 1024;
    s.WindowHeight = 768;
    s.WindowX = -5;
    s.WindowY = 6;
    s.Picture = PictureShape::WholeMultiples;
    s.Keys[static_cast<int>(Action::Drop)] = {"A", "Keypad 4"};
    s.PadButtons[static_cast<int>(Action::Pause)] = {"start"};
    std::string text;
    // An empty list of keys is the usual ones, and is not written.
    for (const saved::Setting& setting : saved::SettingsTable())
        if (const std::string value = setting.Format(s); !value.empty())
            text += setting.Name + " = " + value + "\n";
    std::vector<std::string> warnings;
    const Settings read = saved::ParseSettings(
        text, "zirks.conf", KeyNames(), [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    for (const saved::Setting& setting : saved::SettingsTable())
        EXPECT_EQ(setting.Format(read), setting.Format(s)) << setting.Name;
    EXPECT_EQ(saved::FormatSetting("window-size", s), "1024x768");
    EXPECT_EQ(saved::FormatSetting("window-position", s), "-5,6");
    // A position that was never set has a word of its own instead of numbers.
    EXPECT_EQ(saved::FormatSetting("window-position", Settings{}), "centred");
    EXPECT_EQ(saved::FormatSetting("fullscreen", s), "no");
}

// The manual's SETTINGS section: each .BI line names settings in bold, each followed by
// " = VALUE" in italics.
std::map<std::string, std::string> ManualSettings() {
    // If the manual cannot be opened the loop does not run and the map stays empty, which shows up
    // as a mismatch with the table.
    std::ifstream manual(std::string(ZIRKS_SOURCE_DIR) + "/data/zirks.6");
    std::map<std::string, std::string> named;
    bool inSettings = false;
    for (std::string line; std::getline(manual, line);) {
        // Any section heading switches the flag, so the next .SH after SETTINGS ends the part that
        // is read.
        if (line.rfind(".SH", 0) == 0)
            inSettings = line == ".SH SETTINGS";
        if (!inSettings || line.rfind(".BI ", 0) != 0)
            continue;
        // The manual writes a hyphen as a backslash and a minus, while the table's names have the
        // plain character.
        for (std::size_t at; (at = line.find("\\-")) != std::string::npos;)
            line.replace(at, 2, "-");
        for (const char* font : {"\\fR", "\\fP"})
            for (std::size_t at; (at = line.find(font)) != std::string::npos;)
                line.erase(at, 3);
        // Bold and italic pieces alternate between the double quotes.
        std::vector<std::string> pieces;
        std::string piece;
        // Skips the four characters of ".BI " and cuts at each quote. For example, left ", " right
        // " = KEYS" gives the pieces left, a comma, right, = KEYS and a last empty one. Even
        // positions lie outside the quotes and hold names; odd ones lie inside.
        for (const char c : line.substr(4)) {
            if (c == '"') {
                pieces.push_back(piece);
                piece.clear();
            } else {
                piece += c;
            }
        }
        // The text after the last quote has no quote to end it, so it is added here.
        pieces.push_back(piece);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::string text = pieces[i];
            // On a piece of blanks only, the search gives npos and everything is erased. The next
            // line then computes npos + 1 = 0 and erases nothing more.
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
            if (i % 2 == 0 && !text.empty()) {
                names.push_back(text);
            } else if (text.rfind("= ", 0) == 0) {
                std::string value = text.substr(2);
                // "MS, " before the next name
                if (!value.empty() && value.back() == ',')
                    value.pop_back();
                // Names pile up until a value appears, so several names before one value all get
                // it. They are cleared afterwards, or the next value on the line would overwrite
                // theirs.
                for (const std::string& name : names)
                    named[name] = value;
                names.clear();
            }
        }
    }
    return named;
}

TEST(SettingsTable, TheManualListsExactlyTheTablesSettingsWithTheirValues) {
    std::map<std::string, std::string> table;
    for (const saved::Setting& setting : saved::SettingsTable())
        table[setting.Name] = setting.Value;
    // Comparing whole maps works both ways: a setting missing from either side fails, and so does
    // a differing value text.
    EXPECT_EQ(ManualSettings(), table);
}

TEST_F(SettingsFileTest, WhatIsNotASettingsFileIsToldAndNeverWaitedFor) {
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a loader that simply opened it would hang the test, not fail it.
    ASSERT_EQ(::mkfifo((dir / "pipe.conf").c_str(), 0644), 0);
    Write(dir / "huge.conf", std::string(saved::KeptFileLimit + 1, '#'));
    // A link whose target is absent is told to the player, unlike a plain missing file, which is
    // silent.
    fs::create_symlink(dir / "not-mounted" / "zirks.conf", dir / "dangling.conf");
    for (const char* name : {"pipe.conf", "huge.conf", "dangling.conf"}) {
        warnings.clear();
        const Settings s = saved::LoadSettings(dir / name, KeyNames(), warn);
        ASSERT_EQ(warnings.size(), 1u) << name;
        EXPECT_NE(warnings[0].find((dir / name).string()), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("the settings are the defaults"), std::string::npos)
            << warnings[0];
        EXPECT_EQ(s.Level, 1);
        // Nor is it replaced when the window's place is remembered.
        EXPECT_FALSE(saved::UpdateSettings(dir / name, {{"fullscreen", "yes"}}, warn)) << name;
    }
    // Writing a new file over these names would have turned the pipe and the link into regular
    // files, so their kinds are checked after the updates. The huge file must keep its exact size.
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.conf"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.conf"));
    EXPECT_EQ(fs::file_size(dir / "huge.conf"), saved::KeptFileLimit + 1);
}

TEST_F(SettingsFileTest, ALinkedFileIsUpdatedThroughTheLinkKeepingItsModeAndNoLeftovers) {
    fs::create_directories(dir / "dotfiles");
    Write(dir / "dotfiles" / "zirks.conf", "level = 4\n");
    fs::permissions(dir / "dotfiles" / "zirks.conf",
                    fs::perms::owner_read | fs::perms::owner_write);
    // A relative target is resolved from the folder holding the link, so this points into dir /
    // "dotfiles".
    fs::create_symlink("dotfiles/zirks.conf", dir / "zirks.conf");
    // A leftover temporary file beside the real one, named after it with a leading dot and a
    // suffix. The update is expected to clear it away, as the folder listing below shows.
    Write(dir / "dotfiles" / ".zirks.conf.Ab12Cd", "a killed writer's");
    EXPECT_TRUE(saved::UpdateSettings(dir / "zirks.conf", {{"fullscreen", "yes"}}, warn));
    EXPECT_TRUE(fs::is_symlink(dir / "zirks.conf"));
    EXPECT_EQ(Read(dir / "dotfiles" / "zirks.conf"), "level = 4\nfullscreen = yes\n");
    // The mode was narrowed to the owner before the update, so a replacement file made with
    // ordinary permissions would fail here.
    EXPECT_EQ(fs::status(dir / "dotfiles" / "zirks.conf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(NamesIn(dir / "dotfiles"), (std::vector<std::string>{"zirks.conf"}));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

} // namespace
} // namespace zirks::testing
