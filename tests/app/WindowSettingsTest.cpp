// The settings as the window's options: the keys a setting binds to actions.

#include "app/window/WindowSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zirks::app {
namespace {

using saved::Action;

struct Bound {
    std::vector<std::pair<SDL_Keycode, Action>> Keys;
    std::vector<std::string> Warnings;
};

Bound Bind(const std::vector<std::pair<Action, std::vector<std::string>>>& settings) {
    saved::Settings read;
    for (const auto& [action, names] : settings)
        read.Keys[static_cast<std::size_t>(action)] = names;
    Bound bound;
    bound.Keys = KeyBindings(read, [&](const std::string& w) { bound.Warnings.push_back(w); });
    return bound;
}

// "pause = Escape" would take Esc's meaning away (in a game and on the end panel alike);
// Enter and the arrows are promised as much.
TEST(KeyBindings, EscEnterAndTheArrowsKeepTheirMeaning) {
    const Bound bound = Bind({{Action::Pause, {"Escape", "P"}},
                              {Action::Quit, {"Return", "Keypad Enter"}},
                              {Action::Fall, {"Up", "Left", "Space"}}});
    const std::vector<std::pair<SDL_Keycode, Action>> left = {{SDLK_SPACE, Action::Fall},
                                                              {SDLK_p, Action::Pause}};
    EXPECT_EQ(bound.Keys, left);
    // One warning for each setting, naming it and the keys.
    ASSERT_EQ(bound.Warnings.size(), 3u);
    EXPECT_EQ(bound.Warnings[0].rfind("fall: Up, Left keep their own meanings", 0), 0u)
        << bound.Warnings[0];
    EXPECT_EQ(bound.Warnings[1], "pause: Escape keeps its own meaning (Esc ends, Enter plays, "
                                 "the arrows move); it is not bound to pause");
    EXPECT_NE(bound.Warnings[2].find("Return, Keypad Enter"), std::string::npos)
        << bound.Warnings[2];
}

TEST(KeyBindings, AKeyBoundToTwoActionsDoesTheFirstAndSaysSo) {
    const Bound bound = Bind({{Action::Left, {"A", "J"}}, {Action::Right, {"a", "L"}}});
    const std::vector<std::pair<SDL_Keycode, Action>> kept = {
        {SDLK_a, Action::Left}, {SDLK_j, Action::Left}, {SDLK_l, Action::Right}};
    EXPECT_EQ(bound.Keys, kept);
    ASSERT_EQ(bound.Warnings.size(), 1u);
    EXPECT_EQ(bound.Warnings[0], "right = a: A is left already; it stays left");
}

} // namespace
} // namespace zirks::app
