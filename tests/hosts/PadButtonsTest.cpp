/*
 * Checks the table of pad buttons against the names SDL knows, and the buttons that each listed
 * action has by default. The first test walks the whole table and gathers what it finds in sets;
 * the second compares one action at a time with a fixed list.
 */
#include "hosts/common/PadButtons.h"
#include "hosts/sdl/SdlPads.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zirks::hosts {
namespace {

using platform::Action;

// The window names the buttons by the same words as the settings and the page.
TEST(PadButtons, EveryButtonHasOneNameSdlKnowsAndOneStandardPlace) {
    std::set<std::string_view> names;
    std::set<int> places;
    std::set<SDL_GameControllerButton> sdlButtons;
    for (const PadButtonFacts& facts : PadButtons) {
        // SDL takes a null-terminated string, so the name is copied into a std::string that lives
        // until the call returns.
        const auto sdl = SDL_GameControllerGetButtonFromString(std::string(facts.Name).c_str());
        EXPECT_NE(sdl, SDL_CONTROLLER_BUTTON_INVALID) << facts.Name;
        sdlButtons.insert(sdl);
        names.insert(facts.Name);
        places.insert(facts.StandardIndex);
    }
    // A set drops duplicates, so two entries sharing a name would leave this set one short of the
    // table.
    EXPECT_EQ(names.size(), PadButtons.size());
    EXPECT_EQ(places.size(), PadButtons.size());
    EXPECT_EQ(sdlButtons.size(), PadButtons.size());
}

TEST(PadButtons, TheUsualButtonsOfEachAction) {
    struct Case {
        Action action;
        std::vector<SDL_GameControllerButton> buttons;
    };
    // Vectors compare in order, so Turn must give the D-pad button before A.
    const Case cases[] = {
        {Action::Left, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}},
        {Action::Right, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}},
        {Action::Turn, {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_A}},
        {Action::Drop, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_B}},
        {Action::Fall, {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y}},
        {Action::Pause, {SDL_CONTROLLER_BUTTON_START}},
        {Action::Quit, {SDL_CONTROLLER_BUTTON_BACK}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdl::UsualButtons(c.action), c.buttons)
            << platform::ActionNames[static_cast<std::size_t>(c.action)];
}

} // namespace
} // namespace zirks::hosts
