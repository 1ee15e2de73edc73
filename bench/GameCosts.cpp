// What the game itself costs, without a window: one pass of the main loop while the
// capsule waits for its next fall step, passes of a game left to fall on its own, and one
// landing that sets off a chain of two clears.

#include "bottle/Bottle.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/Host.h"
#include "platform/TimeOfDay.h"
#include "screen/Pictures.h"
#include "screen/SpriteSheet.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// A machine whose keyboard is never touched and whose clock can be stopped. Start-up
// needs it running (it pauses on the clock); stopped, every pass finds no key and no
// fall step due, the game's commonest moment.
class StoppableHost : public zirks::platform::Host {
public:
    std::string PollKey() override {
        Advance();
        return {};
    }
    std::int32_t ClockHundredths() override {
        Advance();
        return zirks::platform::HundredthsFromTicks(zirks::platform::TicksFromMs(ms_));
    }
    bool Running = true;

private:
    void Advance() {
        if (Running)
            ++ms_;
    }
    std::int64_t ms_ = zirks::hosts::DefaultStartMs;
};

void MainLoopPassWaiting(benchmark::State& state) {
    StoppableHost host;
    zirks::Game game(host);
    game.StartUp();
    host.Running = false;
    for (auto _ : state)
        game.MainLoopPass();
    benchmark::DoNotOptimize(game.State.FallDeadline);
}
BENCHMARK(MainLoopPassWaiting);

// Passes of a game on the virtual host with no keys: the capsule falls a row every few
// hundred passes and lands, until the bottle fills and a new game starts (not timed).
void MainLoopPassFalling(benchmark::State& state) {
    auto host = std::make_unique<zirks::hosts::VirtualHost>();
    auto game = std::make_unique<zirks::Game>(*host);
    game->StartUp();
    std::int64_t games = 1;
    for (auto _ : state) {
        if (zirks::EndOf([&] { game->MainLoopPass(); })) {
            state.PauseTiming();
            game.reset();
            host = std::make_unique<zirks::hosts::VirtualHost>();
            game = std::make_unique<zirks::Game>(*host);
            game->StartUp();
            ++games;
            state.ResumeTiming();
        }
    }
    state.counters["games"] = static_cast<double>(games);
}
BENCHMARK(MainLoopPassFalling);

// The bottle before the landing (R red, B blue, lower case a zirk, columns 1 to 5 of rows
// 17 to 20):
//
//   row 17   R B . . .    <- the capsule, red on the left, about to land
//   row 18   r . b b b
//   row 19   r b . . .
//   row 20   r r . . .
//
// Column 1 makes four reds and clears; the blue half, now alone, drops into row 18 and
// makes four blues in that row, the second clear. Two zirks stay, so the level goes on.
struct ChainBottle {
    static constexpr std::int16_t Red = 4;
    static constexpr std::int16_t Blue = 1;

    static void Arrange(zirks::Game& game) {
        zirks::ClearBottle(game.ColourGrid, game.LinkGrid);
        const zirks::Point first = zirks::CellToPixel(1, 1, game.BottleOrigin);
        const zirks::Point last =
            zirks::CellToPixel(zirks::BottleColumns, zirks::BottleRows, game.BottleOrigin);
        game.TheScreen.FillBox(first.X, first.Y, last.X + 12, last.Y + 8, 0);

        struct Zirk {
            int column, row;
            std::int16_t colour;
        };
        const Zirk zirks[] = {{1, 18, Red}, {1, 19, Red},  {1, 20, Red},  {2, 19, Blue},
                              {2, 20, Red}, {3, 18, Blue}, {4, 18, Blue}, {5, 18, Blue}};
        for (const Zirk& z : zirks) {
            game.ColourGrid(z.column, z.row) = static_cast<std::int16_t>(-z.colour);
            const zirks::Point at = zirks::CellToPixel(z.column, z.row, game.BottleOrigin);
            zirks::DrawZirk(game.TheScreen, at.X, at.Y, z.colour);
        }
        game.State.ZirksLeft = 8;

        zirks::Capsule& c = game.Current;
        c.Column = 1;
        c.Row = 17;
        const zirks::Point at = zirks::CellToPixel(1, 17, game.BottleOrigin);
        c.X = at.X;
        c.Y = at.Y;
        c.Orientation = 1;
        c.Horizontal = -1;
        c.ColourA = Red;
        c.ColourB = Blue;
        constexpr int redKind = 2;
        constexpr int blueKind = 1;
        const auto redFirst = static_cast<std::int16_t>(zirks::HorizontalSlot(redKind, blueKind));
        const auto blueFirst = static_cast<std::int16_t>(zirks::HorizontalSlot(blueKind, redKind));
        c.SpriteSlots = {redFirst, static_cast<std::int16_t>(redFirst + zirks::SpriteSlotWords),
                         blueFirst, static_cast<std::int16_t>(blueFirst + zirks::SpriteSlotWords)};
        game.TheScreen.PutBlock(c.X, c.Y, zirks::SheetBlock(game.Sheet, c.Slot()),
                                zirks::PutMode::Copy);
        game.State.FastDrop = 0;
        game.State.Landed = 0;
        game.State.FallDeadline = 0.0f;
    }
};

void LandingWithChain(benchmark::State& state) {
    // From midnight, so that the virtual clock of all the landings stays within one day.
    zirks::hosts::VirtualHost host({}, 0, std::int64_t{1} << 50);
    zirks::Game game(host);
    game.StartUp();
    ChainBottle::Arrange(game);
    const zirks::Game before = game;
    std::int32_t scored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.TakePositionOf(before);
        state.ResumeTiming();
        game.FallTick();
        scored = game.State.Score - before.State.Score;
    }
    // 125 a run and 125 a zirk: two runs and six zirks.
    state.counters["score"] = scored;
    state.counters["zirksLeft"] = game.State.ZirksLeft;
}
BENCHMARK(LandingWithChain)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
