/*
 * Plays level 1 to its end and checks the score, the bonus and the start of level 2. In the first
 * test a computer player sits between the game and the host and writes down each key with its
 * time; that record then runs as a key script in a second game, which must reach the same state.
 * This works only if play depends on nothing but the keys and the clock. The second test plays a
 * script stored as a fixture and expects fixed figures.
 */
#include "GameTesting.h"

#include "autoplay/Bot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zirks::testing {
namespace {

// A time in a key script: seconds with three decimals.
std::string ScriptTime(std::int64_t ms) {
    char text[32];
    // The fraction is padded to three digits: 5 ms becomes 0.005, and 12345 ms becomes 12.345.
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

// The computer player between the game and the test's host, with every key it presses
// written down as a line of a key script.
class RecordingPlayer : public platform::Host {
public:
    explicit RecordingPlayer(TestHost& host) : host_(host), bot_(host, false) {}

    // The game needs its host when it is built and the bot needs the game, so the two are joined
    // in this second step, before play starts.
    void Follow(const Game& game) { bot_.Follow(game); }
    const std::string& Script() const { return script_; }

    std::string PollKey() override {
        std::string key = bot_.PollKey();
        // The host's clock has moved on to this poll: a script key due now is read here.
        if (!key.empty())
            script_ += ScriptTime(host_.ElapsedMs()) + " " + KeyName(key) + "\n";
        return key;
    }
    std::int32_t ClockHundredths() override { return bot_.ClockHundredths(); }

private:
    static const char* KeyName(const std::string& key);

    TestHost& host_;
    autoplay::BotHost bot_;
    std::string script_;
};

// The score field as the screen itself formats it.
std::string ScorePicture(std::int32_t score) {
    // Printing on a blank screen and reading it back leaves the padding to PrintFormatted, so the
    // expected text needs no copy of its rules.
    Screen reference;
    reference.LocateText(panel::Score.Row, panel::Score.Column);
    reference.SetTextColour(panel::Score.Colour);
    reference.PrintFormatted(panel::ScoreFormat, score);
    return ShownText(reference, panel::Score.Row, panel::Score.Column, 7);
}

const char* RecordingPlayer::KeyName(const std::string& key) {
    if (key == KeyUpString)
        return "Up";
    if (key == KeyLeftString)
        return "Left";
    if (key == KeyRightString)
        return "Right";
    if (key == KeyDownString)
        return "Down";
    if (key == KeySpaceString)
        return "Space";
    if (key == "\r")
        return "Enter";
    if (key == KeyEscString)
        return "Esc";
    // Throwing stops the run here; a key left out would give a script that plays a different game.
    throw std::invalid_argument("the player pressed a key the script cannot name");
}

// The bonus the box shows, read from the screen.
std::optional<int> ShownBonus(const Screen& screen) {
    for (int bonus = 0; bonus <= 1000; bonus += 50) {
        std::ostringstream text;
        // The spaces on both sides make the match exact: " 50 " fits neither " 500 " nor " 250 ".
        text << ' ' << bonus << ' ';
        if (ShownText(screen, 15, 18, text.str().size()) == TextPicture(15, 18, text.str(), 11))
            return bonus;
    }
    return std::nullopt;
}

TEST(WholeGame, AScriptedGameClearsLevel1AndStartsLevel2) {
    TestHost host;
    RecordingPlayer player(host);
    Game game{player};
    player.Follow(game);
    int capsules = 0;
    game.AfterLanding = [&] { ++capsules; };
    std::optional<int> bonus;
    host.OnPoll = [&] {
        // The bonus is on the screen only for a while, so it is looked for at each poll once the
        // zirks are gone. The first one recognised is kept.
        if (game.State.ZirksLeft == 0 && !bonus)
            bonus = ShownBonus(game.TheScreen);
    };
    const auto end = EndOf([&] {
        game.StartUp();
        // The cap of 200 capsules ends the loop if the player never clears the level; the level
        // check below then fails.
        while (game.State.Level == 1 && capsules < 200)
            game.MainLoopPass();
    });
    ASSERT_FALSE(end) << "the game ended (" << static_cast<int>(*end) << ") after " << capsules
                      << " capsules";
    RecordProperty("capsules", capsules);
    RecordProperty("score", game.State.Score);
    ASSERT_EQ(game.State.Level, 2) << "level 1 not cleared with " << capsules << " capsules";

    // The runs scored 125 each and 125 a zirk; the bonus came on top.
    ASSERT_TRUE(bonus) << "no bonus shown";
    const std::int32_t runs = game.State.Score - *bonus;
    // The least possible is one run and three zirks: 4 times 125, or 500.
    EXPECT_GE(runs, 125 + 3 * 125);
    EXPECT_EQ(runs % 125, 0);
    EXPECT_EQ(ShownText(game.TheScreen, panel::Score.Row, panel::Score.Column, 7),
              ScorePicture(game.State.Score));

    EXPECT_EQ(game.State.ZirksLeft, 6);
    EXPECT_EQ(game.State.ZirkRows, 3);
    EXPECT_EQ(game.State.FallSpeed, 2.0f + 0.1f);
    EXPECT_EQ(CountZirks(game, 18, 20), 6);
    // The same count over the whole bottle shows that no zirk lies above row 18.
    EXPECT_EQ(CountZirks(game), 6);
    EXPECT_EQ(BottleMismatch(game), "");
    EXPECT_TEXT_SHOWN(game.TheScreen, 21, 33, " 2 ", 11);
    EXPECT_TEXT_SHOWN(game.TheScreen, 17, 33, " 6 ", 11);

    // The same keys at the same times, from a script, play the same game.
    const std::int64_t endMs = host.ElapsedMs() + 10;
    const std::string script = player.Script() + ScriptTime(endMs) + " Esc\n";
    // When set, the variable names the file that receives the script.
    if (const char* keep = std::getenv("ZIRKS_KEEP_SCRIPT"))
        std::ofstream(keep) << script;
    TestHost replayHost(script);
    Game replay{replayHost};
    EXPECT_EQ(PlayGame(replay, 1), platform::EndReason::Esc);
    EXPECT_EQ(replay.State.Level, 2);
    EXPECT_EQ(replay.State.Score, game.State.Score);
    EXPECT_EQ(replay.ColourGrid, game.ColourGrid);
    EXPECT_EQ(replay.LinkGrid, game.LinkGrid);
    EXPECT_GE(replayHost.ElapsedMs(), endMs);
}

TEST(WholeGame, AStoredScriptStillClearsLevel1) {
    std::ifstream file(ZIRKS_FIXTURE_DIR "/game/level1-cleared.keys");
    ASSERT_TRUE(file) << "no script";
    // The stream buffer is read character by character, which keeps the line breaks that separate
    // the script's entries.
    const std::string script((std::istreambuf_iterator<char>(file)), {});
    TestHost host(script);
    Game game{host};
    std::optional<int> bonus;
    host.OnPoll = [&] {
        if (game.State.ZirksLeft == 0 && !bonus)
            bonus = ShownBonus(game.TheScreen);
    };
    EXPECT_EQ(PlayGame(game, 1), platform::EndReason::Esc);
    EXPECT_EQ(game.State.Level, 2);
    EXPECT_EQ(bonus, 250);
    // Less the bonus of 250 this leaves 1000, eight times 125.
    EXPECT_EQ(game.State.Score, 1250);
    EXPECT_EQ(game.State.ZirksLeft, 6);
    EXPECT_EQ(CountZirks(game, 18, 20), 6);
    EXPECT_EQ(CountZirks(game), 6);
    EXPECT_EQ(BottleMismatch(game), "");
}

} // namespace
} // namespace zirks::testing
