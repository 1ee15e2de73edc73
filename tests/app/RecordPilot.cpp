// The window test's player and judge. It plays the window's game through the X server
// the way a person would, deciding from the game's recording so far: the recording
// reaches the disk at every landing, and replaying it gives the bottle and the capsule
// that has just come in.
//
//   zirks_record_pilot next RECORDING   -> "LANDINGS CLEARED_AT LEVEL KEY ..." where
//                                          CLEARED_AT is the first landing that scored
//                                          (0: none yet) and the keys, as xdotool names
//                                          them, steer the new capsule to the computer
//                                          player's choice
//   zirks_record_pilot same SHOT.ppm SCREEN.png -> status 0 when the two pictures agree
//                                          pixel for pixel

#include "autoplay/Planner.h"
#include "game/Game.h"
#include "hosts/record/Replay.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace zirks;
namespace record = zirks::hosts::record;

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
    record::ReplayWatch watch;
    watch.Start = [](Game& game) { game.Terminal = &std::cerr; };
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

int Same(const std::string& shotPath, const std::string& pngPath) {
    std::ifstream in(shotPath, std::ios::binary);
    const std::string shot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string head = "P6\n320 200\n255\n";
    if (shot.size() != head.size() + 320 * 200 * 3 || shot.compare(0, head.size(), head) != 0) {
        std::cerr << shotPath << ": not a 320 x 200 shot\n";
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, pngPath.c_str()) == 0) {
        std::cerr << pngPath << ": " << image.message << "\n";
        return 2;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (image.width != 320 || image.height != 200 ||
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        std::cerr << pngPath << ": not a 320 x 200 picture\n";
        png_image_free(&image);
        return 2;
    }
    int differ = 0;
    for (int i = 0; i < 320 * 200; ++i) {
        const auto* a = reinterpret_cast<const unsigned char*>(shot.data() + head.size() + i * 3);
        const unsigned char* b = pixels.data() + i * 3;
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
            if (differ++ < 5)
                std::fprintf(stderr, "pixel %d,%d: window %02x%02x%02x, replay %02x%02x%02x\n",
                             i % 320, i / 320, a[0], a[1], a[2], b[0], b[1], b[2]);
        }
    }
    if (differ != 0) {
        std::cerr << differ << " pixels differ\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "next")
            return Next(argv[2]);
        if (argc == 4 && std::string(argv[1]) == "same")
            return Same(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::cerr << "zirks_record_pilot: " << error.what() << "\n";
        return 2;
    }
    std::cerr << "usage: zirks_record_pilot next RECORDING | same SHOT.ppm SCREEN.png\n";
    return 2;
}
