#include "hosts/web/WebKeys.h"

#include <gtest/gtest.h>

namespace zirks::hosts::web {
namespace {

std::string Ext(int code) {
    return std::string{'\0', static_cast<char>(code)};
}

BrowserKey Key(std::string_view key, std::string_view code, bool shift = false) {
    return BrowserKey{key, code, shift};
}

// The page gives the window's codes: what a key script of the simulator names is what
// the browser presses.
TEST(WebKeys, BrowserKeysGiveTheWindowsCodes) {
    struct Case {
        BrowserKey key;
        std::string press;
        bool taken;
    };
    const Case cases[] = {
        {Key("Escape", "Escape"), "\x1b", true},
        {Key("Enter", "Enter"), "\r", true},
        {Key("Enter", "NumpadEnter"), "\r", true},
        {Key("Backspace", "Backspace"), "\b", true},
        {Key(" ", "Space"), " ", true},
        {Key("ArrowUp", "ArrowUp"), Ext(72), true},
        {Key("ArrowDown", "ArrowDown"), Ext(80), true},
        {Key("ArrowLeft", "ArrowLeft"), Ext(75), true},
        {Key("ArrowRight", "ArrowRight"), Ext(77), true},
        {Key("Home", "Home"), Ext(71), true},
        {Key("End", "End"), Ext(79), true},
        {Key("PageUp", "PageUp"), Ext(73), true},
        {Key("PageDown", "PageDown"), Ext(81), true},
        {Key("Insert", "Insert"), Ext(82), true},
        {Key("Delete", "Delete"), Ext(83), true},
        // The keypad with NumLock off is named after its cursor keys; with NumLock on it
        // types digits.
        {Key("ArrowLeft", "Numpad4"), Ext(75), true},
        {Key("4", "Numpad4"), "4", true},
        {Key("a", "KeyA"), "a", true},
        {Key("A", "KeyA", true), "A", true},
        {Key("~", "Backquote", true), "~", true},
        // Tab and the function keys keep what the browser does with them.
        {Key("Tab", "Tab"), "\t", false},
        {Key("Tab", "Tab", true), Ext(15), false},
        {Key("F1", "F1"), Ext(59), false},
        {Key("F5", "F5"), Ext(63), false},
        {Key("F10", "F10"), Ext(68), false},
        {Key("F12", "F12"), Ext(134), false},
    };
    for (const Case& c : cases) {
        const auto key = KeyFromBrowser(c.key);
        ASSERT_TRUE(key.has_value()) << c.key.Key;
        EXPECT_EQ(key->Press, c.press) << c.key.Key;
        EXPECT_EQ(key->TakenFromBrowser, c.taken) << c.key.Key;
        EXPECT_FALSE(key->Pause) << c.key.Key;
    }
    // Pause, and P for keyboards without one, pause the game and type nothing.
    for (const BrowserKey& key : {Key("Pause", "Pause"), Key("p", "KeyP"), Key("P", "KeyP")}) {
        const auto pause = KeyFromBrowser(key);
        ASSERT_TRUE(pause.has_value()) << key.Key;
        EXPECT_TRUE(pause->Pause) << key.Key;
        EXPECT_TRUE(pause->Press.empty()) << key.Key;
        EXPECT_TRUE(pause->TakenFromBrowser) << key.Key;
    }
    // Ctrl+P stays the browser's (printing).
    BrowserKey ctrlP = Key("p", "KeyP");
    ctrlP.Ctrl = true;
    EXPECT_FALSE(KeyFromBrowser(ctrlP).has_value());
}

TEST(WebKeys, ShortcutsModifiersAndForeignKeysAreLeftToTheBrowser) {
    BrowserKey ctrlR = Key("r", "KeyR");
    ctrlR.Ctrl = true;
    BrowserKey altLeft = Key("ArrowLeft", "ArrowLeft");
    altLeft.Alt = true;
    BrowserKey metaQ = Key("q", "KeyQ");
    metaQ.Meta = true;
    for (const BrowserKey& key :
         {ctrlR, altLeft, metaQ, Key("F11", "F11"), Key("F13", "F13"), Key("F0", "F0"),
          Key("Shift", "ShiftLeft"), Key("Control", "ControlLeft"), Key("Dead", "Quote"),
          Key("\xc3\xa9", "Digit2"), Key("Unidentified", ""), Key("", "")})
        EXPECT_FALSE(KeyFromBrowser(key).has_value()) << key.Key;
}

// The page keeps these from its buttons while a game is played: the keys of the game's
// actions and the pause, and no other.
TEST(WebKeys, TheGamesKeysAreThoseOfItsActionsAndThePause) {
    EXPECT_EQ(GameKeyNames(),
              (std::vector<std::string>{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", " ",
                                        "Pause", "P", "p", "Escape"}));
}

} // namespace
} // namespace zirks::hosts::web
