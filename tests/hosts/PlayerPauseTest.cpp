/*
 * Checks PlayerPause and KeyBuffer directly, with no host or clock. PlayerPause is told whether a
 * game is being played and answers each key with an Effect, while Paused() gives the resulting
 * state.
 */
#include "hosts/common/PlayerPause.h"
#include "hosts/common/KeyBuffer.h"

#include <gtest/gtest.h>

namespace zirks::hosts {
namespace {

using Effect = PlayerPause::Effect;

TEST(PlayerPause, TheNextKeyEndsAPauseAndDoesNothingElse) {
    PlayerPause pause;
    pause.SetPlaying(true);
    EXPECT_EQ(pause.Key({.Pause = true}), Effect::Paused);
    ASSERT_TRUE(pause.Paused());
    struct Case {
        const char* what;
        KeyDown key;
    };
    // Keys that leave the pause as it is.
    for (const Case& c : {Case{"the Pause key again", {.Pause = true}},
                          Case{"a key held since before the pause", {.Repeat = true}},
                          Case{"Shift alone", {.Modifier = true}}}) {
        EXPECT_EQ(pause.Key(c.key), Effect::Ignored) << c.what;
        EXPECT_TRUE(pause.Paused()) << c.what;
    }
    // A KeyDown with no flags set is a fresh ordinary press. The first one is used up ending the
    // pause; the second acts.
    EXPECT_EQ(pause.Key({}), Effect::EndedPause);
    EXPECT_FALSE(pause.Paused());
    EXPECT_EQ(pause.Key({}), Effect::Acts);
}

TEST(PlayerPause, OnlyAGameBeingPlayedPauses) {
    PlayerPause pause;
    EXPECT_FALSE(pause.Start());
    // The effect names the key's role, not the outcome: it is Paused even with no game to pause,
    // so callers must ask Paused() for the state.
    EXPECT_EQ(pause.Key({.Pause = true}), Effect::Paused);
    EXPECT_FALSE(pause.Paused());
    pause.SetPlaying(true);
    EXPECT_TRUE(pause.Start());
    EXPECT_FALSE(pause.Start()); // already paused
    // A game that ends is no longer paused.
    pause.SetPlaying(false);
    EXPECT_FALSE(pause.Paused());
}

TEST(KeyBuffer, KeepsPressesInOrderAndLosesThoseThatFindItFull) {
    KeyBuffer buffer;
    // Taking from an empty buffer gives an empty string rather than waiting.
    EXPECT_EQ(buffer.Take(), "");
    // Three presses too many: with room for 15, 'a' to 'o' stay and 'p' to 'r' are lost.
    for (std::size_t press = 0; press < platform::KeyBufferSize + 3; ++press)
        buffer.Press(std::string(1, static_cast<char>('a' + press)));
    EXPECT_EQ(buffer.Size(), platform::KeyBufferSize);
    for (std::size_t press = 0; press < platform::KeyBufferSize; ++press)
        EXPECT_EQ(buffer.Take(), std::string(1, static_cast<char>('a' + press)));
    EXPECT_TRUE(buffer.Empty());
    buffer.Press("x");
    buffer.Clear();
    EXPECT_TRUE(buffer.Empty());
}

} // namespace
} // namespace zirks::hosts
