#include "SavedTesting.h"

#include "saved/Settings.h"

namespace zirks::testing {
namespace {

using saved::Action;
using saved::PictureShape;
using saved::Settings;

saved::NameCheck KeyNames() {
    saved::NameCheck names;
    names.IsKey = [](std::string_view name) { return name != "Nokey"; };
    names.IsButton = [](std::string_view name) { return name == "a" || name == "start"; };
    return names;
}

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
                                            "level = 12\n"
                                            "left = A, Keypad 4\n"
                                            "quit=Q\n"
                                            "pad-turn = start, a\n"
                                            "repeat-delay = 250\n"
                                            "repeat-interval = 40\n",
                                            "zirks.conf", KeyNames(),
                                            [&](const std::string& w) { warnings.push_back(w); });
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
    EXPECT_EQ(s.Level, 12);
    EXPECT_EQ(s.Keys[static_cast<int>(Action::Left)], (std::vector<std::string>{"A", "Keypad 4"}));
    EXPECT_EQ(s.Keys[static_cast<int>(Action::Quit)], (std::vector<std::string>{"Q"}));
    EXPECT_EQ(s.PadButtons[static_cast<int>(Action::Turn)],
              (std::vector<std::string>{"start", "a"}));
    EXPECT_EQ(s.RepeatDelayMs, 250);
    EXPECT_EQ(s.RepeatIntervalMs, 40);
}

TEST(Settings, EachBadLineWarnsOnceNamingItsLineAndKeepsTheDefault) {
    struct Case {
        const char* line;
        const char* says;
    };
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
        ASSERT_EQ(warnings.size(), 1u) << c.line;
        EXPECT_EQ(warnings[0].rfind("/home/p/zirks.conf, line 2: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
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

TEST_F(SettingsFileTest, AMissingFileIsTheDefaultsWithoutAWord) {
    const Settings s = saved::LoadSettings(dir / "none" / "zirks.conf", KeyNames(), warn);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(s.Level, 1);
    EXPECT_TRUE(s.PauseOnFocusLoss);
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
    EXPECT_TRUE(saved::UpdateSettings(file, {{"window-size", "800x600"}}, warn));
    EXPECT_EQ(Read(file), "window-size = 800x600\n");
    Write(file, "# mine\nlevel = 4\nwindow-size = 800x600\nfullscreen = no # was yes\n");
    const auto written = std::filesystem::last_write_time(file);
    EXPECT_TRUE(saved::UpdateSettings(file, {{"window-size", "800x600"}}, warn));
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_TRUE(saved::UpdateSettings(
        file, {{"window-size", "1024x768"}, {"fullscreen", "yes"}, {"window-position", "5,6"}},
        warn));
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

} // namespace
} // namespace zirks::testing
