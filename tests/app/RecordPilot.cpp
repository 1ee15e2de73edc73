// The window test's player. It plays the window's game through the window system the
// way a person would: it looks at the window and presses one key at a time, each once
// the window shows what the last one did, toward the landing the computer player's
// planner chooses. It decides from the game's recording so far (which reaches the disk
// at every landing and every second: replaying it gives the bottle and the capsule in
// play) and from where the window shows that capsule now.
//
//   zirks_record_pilot next RECORDING   -> "LANDINGS CLEARED_AT LEVEL" where CLEARED_AT
//                                          is the first landing that scored (0: none yet)
//   zirks_record_pilot steer RECORDING PICTURE [LANDINGS SEEN KEY]
//       -> "LANDINGS CLEARED_AT LEVEL END SEEN KEY": END is how the replay of the
//          recording ends ("cut-short" while the game is on, "blocked" once it is
//          over); SEEN is where PICTURE (the window's 320 x 200 picture, a PPM) shows the
//          falling capsule, as "COLUMN,ROW,ORIENTATION", "bonus" while the bonus box
//          waits for its key, or "-" when it shows none over the recording's bottle (the
//          two are a moment apart: a capsule landing, a run being cleared); KEY is the
//          key to press next, as xdotool names it, or "-" for none yet. Given the last
//          three words of the answer whose key was pressed last, KEY waits until the
//          window shows that key's move made or out of the capsule's reach, and after
//          Down until the capsule has landed. The first capsule, which comes in before
//          the recording has a landing to plan from, is not steered.
//
// Nothing is said of the game's own words: the game replayed here is nobody's.

#include "autoplay/Planner.h"
#include "game/Game.h"
#include "record/Replay.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zirks;
namespace record = zirks::record;

// The game where the recording stops, while a capsule falls: what the window shows of it
// and what the planner needs.
struct Falling {
    Screen TheScreen;
    SpriteSheet Sheet{};
    Capsule Current;
    autoplay::BottleCopy Bottle;
    autoplay::CapsuleColours Next;
    std::int16_t NextOrientation = 1;
};

struct Replayed {
    int Landings = 0;
    int ClearedAt = 0;
    int Level = 1;
    bool BonusWaits = false;
    record::ReplayEnd End = record::ReplayEnd::Refused;
    // Where the capsule came in, after the last landing (none for the first capsule).
    std::optional<autoplay::CapsuleSpot> Came;
    std::optional<Falling> Now;
};

// The key pressed last at `From`, to the capsule that came in at landing `Landings`.
struct Pressed {
    int Landings = -1;
    std::string From;
    std::string Key;
};

Replayed ReplayFile(const std::string& path) {
    Replayed replayed;
    std::int32_t score = 0;
    record::ReplayHooks watch;
    watch.Landed = [&](const Game& game, std::int64_t) {
        ++replayed.Landings;
        if (replayed.ClearedAt == 0 && game.State.Score != score)
            replayed.ClearedAt = replayed.Landings;
        score = game.State.Score;
        replayed.Came =
            autoplay::CapsuleSpot{game.Current.Column, game.Current.Row, game.Current.Orientation};
    };
    // Where the recording stops the game is still on: the bottle as it is now.
    watch.End = [&](const Game& game, const record::ReplayOutcome& outcome) {
        replayed.Level = game.State.Level;
        replayed.End = outcome.End;
        if (outcome.End != record::ReplayEnd::CutShort)
            return;
        // The level's last zirk is gone and its bonus box waits for a key, before the
        // landing that cleared it is checked.
        replayed.BonusWaits = game.State.ZirksLeft == 0;
        // Not in the middle of a landing (runs clearing, the next capsule handed over).
        if (!replayed.BonusWaits && game.State.Landed == 0)
            replayed.Now =
                Falling{game.TheScreen,
                        game.Sheet,
                        game.Current,
                        {game.ColourGrid, game.LinkGrid, game.State.Score, game.State.ZirksLeft},
                        {game.Next.ColourA, game.Next.ColourB},
                        game.Next.Orientation};
    };
    record::Replay(record::ReadRecordingFile(path), {}, watch);
    return replayed;
}

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Rgb;
    std::uint32_t Pixel(int x, int y) const {
        const unsigned char* p = &Rgb[3 * (static_cast<std::size_t>(y) * Width + x)];
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
               p[2];
    }
};

// The window's picture as the window tests' eye writes it: an 8-bit binary PPM.
Picture ReadPicture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::istringstream in(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    std::string magic;
    int top = 0;
    Picture picture;
    in >> magic >> picture.Width >> picture.Height >> top;
    in.get();
    if (!in || magic != "P6" || top != 255 || picture.Width != ScreenWidth ||
        picture.Height != ScreenHeight)
        throw std::runtime_error(path + ": not a 320 x 200 binary PPM");
    picture.Rgb.resize(3 * static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
    in.read(reinterpret_cast<char*>(picture.Rgb.data()),
            static_cast<std::streamsize>(picture.Rgb.size()));
    if (!in)
        throw std::runtime_error(path + ": cut short");
    return picture;
}

// Where the picture shows the capsule: the game's screen with the capsule drawn in one
// spot of the bottle, as the game draws it there, and nothing else changed. A capsule of
// one colour looks the same turned half round: of the orientations it may then have,
// the first of `likely` that fits.
std::optional<autoplay::CapsuleSpot> SeenSpot(const Falling& now, const Picture& picture,
                                              const std::vector<std::int16_t>& likely) {
    const Capsule& at = now.Current;
    const auto drawnBlock = SheetBlock(now.Sheet, at.Slot());
    // The recording may stop while the game has the capsule off the screen, between
    // erasing it and drawing it a row lower.
    Screen bottle = now.TheScreen;
    Screen redrawn = bottle;
    redrawn.PutBlock(at.X, at.Y, drawnBlock, PutMode::Copy);
    if (redrawn.Pixels() == bottle.Pixels()) {
        // The game erases the capsule by drawing it again over itself.
        bottle.PutBlock(at.X, at.Y, drawnBlock, PutMode::Xor);
    }
    int left = ScreenWidth;
    int right = -1;
    int top = ScreenHeight;
    int bottom = -1;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (picture.Pixel(x, y) != bottle.Rgb(bottle.Pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    std::vector<autoplay::CapsuleSpot> fits;
    for (std::int16_t orientation = 1; orientation <= 4; ++orientation)
        for (std::int16_t column = 1; column <= BottleColumns; ++column)
            for (std::int16_t row = 1; row <= BottleRows; ++row) {
                Capsule spot = at;
                spot.Orientation = orientation;
                const int x = at.X + (column - at.Column) * CellWidth;
                const int y = at.Y + (row - at.Row) * CellHeight;
                const auto block = SheetBlock(now.Sheet, spot.Slot());
                // Everything that differs lies under the block.
                if (left < x || right >= x + block[0] || top < y || bottom >= y + block[1])
                    continue;
                Screen drawn = bottle;
                drawn.PutBlock(x, y, block, PutMode::Copy);
                bool same = true;
                for (int py = std::max(y, 0); same && py < std::min(y + block[1], ScreenHeight);
                     ++py)
                    for (int px = std::max(x, 0); same && px < std::min(x + block[0], ScreenWidth);
                         ++px)
                        same = picture.Pixel(px, py) == drawn.Rgb(drawn.Pixel(px, py));
                if (same)
                    fits.push_back({column, row, orientation});
            }
    if (fits.empty())
        return std::nullopt;
    for (std::int16_t orientation : likely)
        for (const autoplay::CapsuleSpot& spot : fits)
            if (spot.Orientation == orientation)
                return spot;
    return fits.front();
}

const char* KeyName(autoplay::Steer key) {
    switch (key) {
    case autoplay::Steer::Left:
        return "Left";
    case autoplay::Steer::Right:
        return "Right";
    case autoplay::Steer::Turn:
        return "Up";
    case autoplay::Steer::Step:
        return "space";
    case autoplay::Steer::Drop:
        break;
    }
    return "Down";
}

// The first key of the way from `seen` to the landing the planner chose as the capsule
// came in; from a spot off that way (gravity, or a key the game refused), the first key
// toward the landing it would choose from there. Down once nothing is left to steer.
const char* NextKey(const Falling& now, autoplay::CapsuleSpot came, autoplay::CapsuleSpot seen) {
    autoplay::Planner planner;
    const Grid& grid = now.Bottle.Colours;
    const autoplay::CapsuleColours colours{now.Current.ColourA, now.Current.ColourB};
    const auto choose = [&](autoplay::CapsuleSpot from) {
        const auto decision =
            planner.Choose(now.Bottle, from, colours, now.Next, now.NextOrientation);
        return decision ? decision->Landing : autoplay::LandingSpot(grid, from);
    };
    auto keys = autoplay::PathToLanding(grid, seen, choose(came), true);
    if (!keys)
        keys = autoplay::PathToLanding(grid, seen, choose(seen), true);
    return !keys || keys->empty() ? "Down" : KeyName(keys->front());
}

int Next(const std::string& path) {
    const Replayed replayed = ReplayFile(path);
    std::cout << replayed.Landings << ' ' << replayed.ClearedAt << ' ' << replayed.Level << '\n';
    return 0;
}

std::optional<autoplay::CapsuleSpot> ParseSpot(const std::string& text) {
    autoplay::CapsuleSpot spot;
    char comma1 = 0;
    char comma2 = 0;
    std::istringstream in(text);
    if (in >> spot.Column >> comma1 >> spot.Row >> comma2 >> spot.Orientation && comma1 == ',' &&
        comma2 == ',' && in.peek() == std::char_traits<char>::eof())
        return spot;
    return std::nullopt;
}

std::optional<autoplay::Steer> ParseKey(const std::string& name) {
    for (autoplay::Steer key :
         {autoplay::Steer::Left, autoplay::Steer::Right, autoplay::Steer::Turn,
          autoplay::Steer::Step, autoplay::Steer::Drop})
        if (name == KeyName(key))
            return key;
    return std::nullopt;
}

// Whether the game is done with the key pressed last, as far as the window shows: its
// move is seen made, or the capsule, fallen meanwhile, is where the game would refuse it.
// Down drops the capsule: nothing is pressed before the landing; nor after Return, the
// bonus box's key, before the next level's first capsule.
bool Done(const Pressed& pressed, const Replayed& replayed, const std::string& seenText) {
    if (pressed.Landings != replayed.Landings)
        return true;
    // The bonus box comes up as the capsule lands, before its landing is recorded.
    if (replayed.BonusWaits || pressed.From == "bonus")
        return pressed.From != "bonus";
    const auto from = ParseSpot(pressed.From);
    const auto seen = ParseSpot(seenText);
    const auto key = ParseKey(pressed.Key);
    if (!from || !seen || !key || !replayed.Now || *key == autoplay::Steer::Drop || *seen == *from)
        return false;
    const Grid& grid = replayed.Now->Bottle.Colours;
    const auto moved = autoplay::SteerResult(grid, *from, *key);
    if (!moved || !autoplay::SteerResult(grid, *seen, *key))
        return true;
    switch (*key) {
    case autoplay::Steer::Left:
    case autoplay::Steer::Right:
        return seen->Column == moved->Column;
    case autoplay::Steer::Turn:
        return seen->Orientation == moved->Orientation;
    case autoplay::Steer::Step:
    case autoplay::Steer::Drop:
        break;
    }
    return seen->Row > from->Row;
}

int Steer(const std::string& path, const std::string& picturePath, const Pressed& pressed) {
    const Picture picture = ReadPicture(picturePath);
    const Replayed replayed = ReplayFile(path);
    std::string seen = "-";
    std::string key = "-";
    if (replayed.BonusWaits) {
        seen = "bonus";
        key = "Return";
    } else if (replayed.Now) {
        // The orientation the capsule has if the last key has turned it, then the one it
        // had, then the one it has in the recording.
        std::vector<std::int16_t> likely;
        if (const auto from = ParseSpot(pressed.From);
            from && pressed.Landings == replayed.Landings) {
            if (pressed.Key == KeyName(autoplay::Steer::Turn))
                likely.push_back(static_cast<std::int16_t>(from->Orientation % 4 + 1));
            likely.push_back(from->Orientation);
        }
        likely.push_back(replayed.Now->Current.Orientation);
        if (const auto spot = SeenSpot(*replayed.Now, picture, likely)) {
            seen = std::to_string(spot->Column) + "," + std::to_string(spot->Row) + "," +
                   std::to_string(spot->Orientation);
            if (replayed.Came)
                key = NextKey(*replayed.Now, *replayed.Came, *spot);
        }
    }
    if (key != "-" && !Done(pressed, replayed, seen))
        key = "-";
    std::cout << replayed.Landings << ' ' << replayed.ClearedAt << ' ' << replayed.Level << ' '
              << record::EndName(replayed.End) << ' ' << seen << ' ' << key << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::string(argv[1]) == "next")
            return Next(argv[2]);
        if (argc == 4 && std::string(argv[1]) == "steer")
            return Steer(argv[2], argv[3], {});
        if (argc == 7 && std::string(argv[1]) == "steer")
            return Steer(argv[2], argv[3], {std::stoi(argv[4]), argv[5], argv[6]});
    } catch (const std::exception& error) {
        std::cerr << "zirks_record_pilot: " << error.what() << "\n";
        return 2;
    }
    std::cerr << "usage: zirks_record_pilot next RECORDING | steer RECORDING PICTURE [LANDINGS "
                 "SEEN KEY]\n";
    return 2;
}
