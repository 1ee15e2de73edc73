// The window test's player. It plays the window's game through the window system
// the way a person would, deciding from the game's recording so far: the recording
// reaches the disk at every landing, and replaying it gives the bottle and the capsule
// that has just come in.
//
//   zirks_record_pilot next RECORDING   -> "LANDINGS CLEARED_AT LEVEL KEY ..." where
//                                          CLEARED_AT is the first landing that scored
//                                          (0: none yet) and the keys, as xdotool names
//                                          them, steer the new capsule to the computer
//                                          player's choice

#include "autoplay/Planner.h"
#include "game/Game.h"
#include "record/Replay.h"

#include <iostream>
#include <string>

namespace {

using namespace zirks;
namespace record = zirks::record;

void Say(const Game& game, int landings, int clearedAt) {
    std::cout << landings << ' ' << clearedAt << ' ' << game.State.Level;
    if (landings > 0) {
        autoplay::Planner planner;
        const autoplay::BottleCopy bottle{game.ColourGrid, game.LinkGrid, game.State.Score,
                                          game.State.ZirksLeft};
        const autoplay::CapsuleSpot from{game.Current.Column, game.Current.Row,
                                         game.Current.Orientation};
        const auto decision =
            planner.Choose(bottle, from, {game.Current.ColourA, game.Current.ColourB},
                           {game.Next.ColourA, game.Next.ColourB}, game.Next.Orientation);
        if (decision) {
            for (autoplay::Steer key : decision->Keys) {
                switch (key) {
                case autoplay::Steer::Left:
                    std::cout << " Left";
                    break;
                case autoplay::Steer::Right:
                    std::cout << " Right";
                    break;
                case autoplay::Steer::Turn:
                    std::cout << " Up";
                    break;
                case autoplay::Steer::Step:
                    std::cout << " space";
                    break;
                case autoplay::Steer::Drop:
                    break;
                }
            }
            std::cout << " Down";
        }
    }
    std::cout << '\n';
}

int Next(const std::string& path) {
    int clearedAt = 0;
    std::int32_t score = 0;
    // The game replayed here is nobody's: what it says (the joystick build's notice that
    // the keyboard steers) goes nowhere, not once for every look at the recording.
    record::ReplayHooks watch;
    int landings = 0;
    watch.Landed = [&](const Game& game, std::int64_t) {
        ++landings;
        if (clearedAt == 0 && game.State.Score != score)
            clearedAt = landings;
        score = game.State.Score;
    };
    // Where the recording stops the game is still on: the bottle as it is now.
    watch.End = [&](const Game& game, const record::ReplayOutcome& outcome) {
        Say(game, outcome.Landings, clearedAt);
    };
    record::Replay(record::ReadRecordingFile(path), {}, watch);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "next")
            return Next(argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "zirks_record_pilot: " << error.what() << "\n";
        return 2;
    }
    std::cerr << "usage: zirks_record_pilot next RECORDING\n";
    return 2;
}
