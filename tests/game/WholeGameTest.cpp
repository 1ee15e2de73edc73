#include "GameTesting.h"

#include "bottle/RunDetection.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zirks::testing {
namespace {

// A small player for level 1: for each new capsule it tries every turn and column on a
// copy of the bottle and picks the drop that clears the most zirks, or else builds the
// longest lines of a zirk's colour through the zirks.
struct Drop {
    int turns = 0;
    int column = 4;
};

bool Free(const Grid& g, int column, int row) {
    return g(column, row) == 0;
}

// The cells the capsule would rest in, or nothing if it cannot get there from the entry.
std::optional<Grid> Dropped(const Grid& grid, const Capsule& capsule, const Drop& drop) {
    int orientation = capsule.Orientation;
    for (int turn = 0; turn < drop.turns; ++turn) {
        const bool lying = orientation % 2 == 1;
        if (lying ? !Free(grid, 4, 2) : !Free(grid, 5, 1))
            return std::nullopt;
        orientation = orientation % 4 + 1;
    }
    const bool lying = orientation % 2 == 1;
    if (drop.column > (lying ? 7 : 8))
        return std::nullopt;
    const int step = drop.column < 4 ? -1 : 1;
    for (int column = 4; column != drop.column + step; column += step) {
        if (!Free(grid, column, 1) || (lying ? !Free(grid, column + 1, 1) : !Free(grid, column, 2)))
            return std::nullopt;
    }
    const int c = drop.column;
    int row = 1;
    if (lying) {
        while (row < 20 && Free(grid, c, row + 1) && Free(grid, c + 1, row + 1))
            ++row;
    } else {
        while (row + 1 < 20 && Free(grid, c, row + 2))
            ++row;
    }
    Grid out = grid;
    const auto a = capsule.ColourA;
    const auto b = capsule.ColourB;
    switch (orientation) {
    case 1:
        out(c, row) = a, out(c + 1, row) = b;
        break;
    case 3:
        out(c, row) = b, out(c + 1, row) = a;
        break;
    case 2:
        out(c, row) = a, out(c, row + 1) = b;
        break;
    default:
        out(c, row) = b, out(c, row + 1) = a;
        break;
    }
    return out;
}

int Line(const Grid& g, int column, int row, int dc, int dr) {
    const int colour = std::abs(g(column, row));
    int length = 1;
    for (int sign : {-1, 1}) {
        int c = column + sign * dc;
        int r = row + sign * dr;
        while (c >= 1 && c <= 8 && r >= 1 && r <= 20 && g(c, r) != 0 &&
               std::abs(g(c, r)) == colour) {
            ++length;
            c += sign * dc;
            r += sign * dr;
        }
    }
    return length;
}

int Value(Grid g) {
    int value = 0;
    for (;;) {
        std::int16_t column = 0;
        std::int16_t row = 0;
        int dc = 1;
        int dr = 0;
        if (FindRowRun(g, column, row) == 0) {
            if (FindColumnRun(g, column, row) == 0)
                break;
            dc = 0;
            dr = 1;
        }
        value += 100;
        for (int i = 0; i < 4; ++i) {
            auto& cell = g(column + i * dc, row + i * dr);
            value += cell < 0 ? 10000 : 0;
            cell = 0;
        }
    }
    for (int row = 1; row <= 20; ++row) {
        for (int column = 1; column <= 8; ++column) {
            if (g(column, row) < 0) {
                const int up = Line(g, column, row, 0, 1);
                const int across = Line(g, column, row, 1, 0);
                value += 30 * (up * up + across * across);
                for (int above = row - 1; above >= 1; --above)
                    if (g(column, above) > 0 && std::abs(g(column, above)) != -g(column, row))
                        value -= 40;
            }
            if (g(column, row) != 0)
                value -= row < 6 ? 2000 : 21 - row;
        }
    }
    return value;
}

std::deque<std::string> Plan(const Game& game) {
    std::optional<Drop> best;
    int bestValue = 0;
    for (int turns = 0; turns < 4; ++turns) {
        for (int column = 1; column <= 8; ++column) {
            const Drop drop{turns, column};
            const auto grid = Dropped(game.ColourGrid, game.Current, drop);
            if (!grid)
                continue;
            const int value = Value(*grid);
            if (!best || value > bestValue) {
                best = drop;
                bestValue = value;
            }
        }
    }
    std::deque<std::string> keys;
    const Drop drop = best.value_or(Drop{});
    for (int turn = 0; turn < drop.turns; ++turn)
        keys.push_back(KeyUpString);
    for (int column = 4; column < drop.column; ++column)
        keys.push_back(KeyRightString);
    for (int column = 4; column > drop.column; --column)
        keys.push_back(KeyLeftString);
    keys.push_back(KeyDownString);
    return keys;
}

// The score field as "###,###" shows it.
std::string ScoreText(std::int32_t score) {
    const std::string digits = std::to_string(score);
    std::ostringstream grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped << ',';
        grouped << digits[i];
    }
    std::ostringstream field;
    field << std::setw(7) << grouped.str();
    return field.str();
}

std::string ScriptTime(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

const char* KeyName(const std::string& key) {
    if (key == KeyUpString)
        return "Up";
    if (key == KeyLeftString)
        return "Left";
    if (key == KeyRightString)
        return "Right";
    if (key == KeyDownString)
        return "Down";
    return "x";
}

// The bonus the box shows, read from the screen.
std::optional<int> ShownBonus(const Screen& screen) {
    for (int bonus = 0; bonus <= 1000; bonus += 50) {
        std::ostringstream text;
        text << ' ' << bonus << ' ';
        if (ShownText(screen, 15, 18, text.str().size()) == TextPicture(15, 18, text.str(), 11))
            return bonus;
    }
    return std::nullopt;
}

TEST(WholeGame, AScriptedGameClearsLevel1AndStartsLevel2) {
    TestHost host;
    Game game{host};
    std::ostringstream script;
    bool newCapsule = true;
    int capsules = 0;
    game.AfterLanding = [&] { newCapsule = true; };
    std::optional<int> bonus;
    host.OnPoll = [&] {
        if (game.State.ZirksLeft != 0 || host.WaitingKeys() != 0)
            return;
        bonus = ShownBonus(game.TheScreen);
        script << ScriptTime(host.ElapsedMs() + 1) << " x\n";
        host.Press("x");
    };
    game.StartUp();

    std::deque<std::string> plan;
    try {
        while (game.State.Level == 1 && capsules < 200) {
            if (newCapsule) {
                plan = Plan(game);
                newCapsule = false;
                ++capsules;
            }
            if (!plan.empty() && game.State.FastDrop == 0) {
                script << ScriptTime(host.ElapsedMs() + 1) << ' ' << KeyName(plan.front()) << '\n';
                host.Press(plan.front());
                plan.pop_front();
            }
            game.MainLoopPass();
        }
    } catch (const platform::ProgramEnd& end) {
        FAIL() << "the game ended (" << static_cast<int>(end.reason) << ") after " << capsules
               << " capsules";
    }
    RecordProperty("capsules", capsules);
    RecordProperty("score", game.State.Score);
    ASSERT_EQ(game.State.Level, 2) << "level 1 not cleared with " << capsules << " capsules";

    // The runs scored 125 each and 125 a zirk; the bonus came on top.
    ASSERT_TRUE(bonus) << "no bonus shown";
    const std::int32_t runs = game.State.Score - *bonus;
    EXPECT_GE(runs, 125 + 3 * 125);
    EXPECT_EQ(runs % 125, 0);
    EXPECT_TEXT_SHOWN(game.TheScreen, 13, 31, ScoreText(game.State.Score), 15);

    EXPECT_EQ(game.State.ZirksLeft, 6);
    EXPECT_EQ(game.State.ZirkRows, 3);
    EXPECT_EQ(game.State.FallSpeed, 2.0f + 0.1f);
    EXPECT_EQ(CountZirks(game, 18, 20), 6);
    EXPECT_EQ(CountZirks(game), 6);
    EXPECT_EQ(BottleMismatch(game), "");
    EXPECT_TEXT_SHOWN(game.TheScreen, 21, 33, " 2 ", 11);
    EXPECT_TEXT_SHOWN(game.TheScreen, 17, 33, " 6 ", 11);

    // The same keys at the same times, from a script, play the same game.
    const std::int64_t endMs = host.ElapsedMs() + 10;
    script << ScriptTime(endMs) << " Esc\n";
    if (const char* keep = std::getenv("ZIRKS_KEEP_SCRIPT"))
        std::ofstream(keep) << script.str();
    TestHost replayHost(script.str());
    Game replay{replayHost};
    try {
        replay.Run();
        FAIL() << "the replay did not end";
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.reason, platform::EndReason::Esc);
    }
    EXPECT_EQ(replay.State.Level, 2);
    EXPECT_EQ(replay.State.Score, game.State.Score);
    EXPECT_EQ(replay.ColourGrid, game.ColourGrid);
    EXPECT_EQ(replay.LinkGrid, game.LinkGrid);
    EXPECT_GE(replayHost.ElapsedMs(), endMs);
}

TEST(WholeGame, AStoredScriptStillClearsLevel1) {
    std::ifstream file(ZIRKS_FIXTURE_DIR "/game/level1-cleared.keys");
    ASSERT_TRUE(file) << "no script";
    const std::string script((std::istreambuf_iterator<char>(file)), {});
    TestHost host(script);
    Game game{host};
    std::optional<int> bonus;
    host.OnPoll = [&] {
        if (game.State.ZirksLeft == 0 && !bonus)
            bonus = ShownBonus(game.TheScreen);
    };
    try {
        game.Run();
        FAIL() << "the game did not end";
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.reason, platform::EndReason::Esc);
    }
    EXPECT_EQ(game.State.Level, 2);
    EXPECT_EQ(bonus, 250);
    EXPECT_EQ(game.State.Score, 1250);
    EXPECT_EQ(game.State.ZirksLeft, 6);
    EXPECT_EQ(CountZirks(game, 18, 20), 6);
    EXPECT_EQ(CountZirks(game), 6);
    EXPECT_EQ(BottleMismatch(game), "");
}

} // namespace
} // namespace zirks::testing
