// Arbitrary bytes as a game: the first four choose the starting level, the time of day,
// who plays (keys alone, the bot with keys mixed in, a demo that the keys end, or the
// bot for the first landings and the keys after it) and how coarse the clock is; the
// rest are pairs of a key and a delay. Every landing is checked, and so is the end.
//
// Byte 0: level 1 + b % 32. Bytes 1, 2: the time of day; 0xFF in byte 1 starts in the
// last half minute before midnight. Byte 3: b % 4 is 0 for keys alone, 1 for the bot
// with the keys mixed in, 2 for a demo, 3 for the bot's first landings (StartLandings,
// by b / 32) and the keys from then on; b / 4 % 8 picks how many milliseconds the clock
// moves on at each key poll or clock reading (ClockSteps). Then per key: a key byte
// (b % 16 picks from the table below) and a delay byte (below 128: milliseconds; from
// 128 on: steps of 40).
//
// The game never knows how far its clock moves between two calls (on a real machine
// that is anything), so a coarse clock plays the same game in a tenth of the main
// loop's passes, and the bot's start reaches crowded bottles with short inputs.

#include "autoplay/Bot.h"
#include "checks/Invariants.h"
#include "game/Game.h"
#include "game/PlayGame.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/Keys.h"
#include "platform/Levels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace zirks;

using platform::ExtendedKey;
namespace scan = platform::scan;

const std::array<std::string, 16> Keys = {ExtendedKey(scan::Left),
                                          ExtendedKey(scan::Right),
                                          ExtendedKey(scan::Up),
                                          ExtendedKey(scan::Down),
                                          " ",
                                          ExtendedKey(scan::Left),
                                          ExtendedKey(scan::Right),
                                          ExtendedKey(scan::Up),
                                          " ",
                                          "\r",
                                          "a",
                                          ExtendedKey(scan::F1),
                                          ExtendedKey(scan::Home),
                                          "\t",
                                          "\x1b",
                                          ExtendedKey(scan::Down)};

// After the last key the game runs on for a while, but never for long.
constexpr std::int64_t RunOnMs = 8000;
constexpr std::int64_t LongestMs = 90000;
// The bot thinks at every capsule, which costs far more than the game itself; its long
// games come from its start (BotThenKeys), not from mixing in keys.
constexpr std::int64_t LongestBotMs = 8000;
// The bot's start plays until this many landings, however long they take.
constexpr std::array<int, 8> StartLandings = {1, 2, 4, 6, 8, 12, 16, 24};
constexpr std::int64_t LongestStartMs = 60000;
// Coarse first: most inputs play many seconds at little cost; the finest steps, as
// zirks-sim's own, stay within reach.
constexpr std::array<std::int64_t, 8> ClockSteps = {20, 55, 10, 30, 40, 5, 2, 1};
// The whole screen is compared with the bottle at every few landings (and the grids'
// own rules at every one): a wrong picture stays on the screen until its cells change.
constexpr int ScreenCheckEvery = 8;

enum class Player { Keys, BotAndKeys, Demo, BotThenKeys };

struct Key {
    std::int64_t afterMs = 0; // after the keys began
    const std::string* press = nullptr;
};

struct Input {
    std::int16_t level = 1;
    std::int64_t startMs = 0;
    Player player = Player::Keys;
    std::int64_t stepMs = 1;
    int startLandings = 0;
    std::vector<Key> keys;
    std::int64_t keysMs = RunOnMs; // how long the keys' part of the game may last
};

Input Decode(const std::uint8_t* data, std::size_t size) {
    Input input;
    auto byte = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    input.level = static_cast<std::int16_t>(1 + byte(0) % platform::LastLevel);
    if (byte(1) == 0xFF)
        input.startMs = platform::MsPerDay - 30000 + byte(2) * 100;
    else
        input.startMs = ((byte(1) << 8 | byte(2)) * 1318LL) % platform::MsPerDay;
    const int who = byte(3) % 4;
    input.player = static_cast<Player>(who);
    input.stepMs = ClockSteps[byte(3) / 4 % 8];
    if (input.player == Player::BotThenKeys)
        input.startLandings = StartLandings[byte(3) / 32];
    const std::int64_t longest = input.player == Player::BotAndKeys || input.player == Player::Demo
                                     ? LongestBotMs
                                     : LongestMs;
    std::int64_t at = 0;
    for (std::size_t i = 4; i + 1 < size && at < longest - RunOnMs; i += 2) {
        const int delay = data[i + 1];
        at += delay < 128 ? delay : (delay - 127) * 40;
        input.keys.push_back({at, &Keys[data[i] % 16]});
    }
    input.keysMs = at + RunOnMs;
    return input;
}

[[noreturn]] void Broken(const char* when, const std::string& what) {
    std::fprintf(stderr, "broken invariant %s: %s\n", when, what.c_str());
    std::abort();
}

// Who presses the keys. Keys alone and the demo take the input's keys from the clock's
// own script; the bot with keys mixed in hands the game a key that falls due in place
// of what the bot would have pressed; the bot's start plays its landings and then types
// the input's keys, counted from the hand-over.
class FuzzHost : public platform::Host {
public:
    FuzzHost(const Input& input, hosts::VirtualHost& clock, autoplay::BotHost* bot)
        : input_(input), clock_(clock), bot_(bot) {}

    std::string PollKey() override {
        switch (input_.player) {
        case Player::Keys:
            return clock_.PollKey();
        case Player::Demo:
            return bot_->PollKey();
        case Player::BotAndKeys: {
            std::string key = bot_->PollKey();
            if (next_ < input_.keys.size() && input_.keys[next_].afterMs <= clock_.ElapsedMs())
                return *input_.keys[next_++].press;
            return key;
        }
        case Player::BotThenKeys:
            break;
        }
        if (!keysBegun_) {
            if (landings_ < input_.startLandings && clock_.ElapsedMs() < LongestStartMs)
                return bot_->PollKey();
            keysBegun_ = true;
            keysFromMs_ = clock_.ElapsedMs();
        }
        const std::int64_t now = clock_.ElapsedMs() - keysFromMs_;
        while (next_ < input_.keys.size() && input_.keys[next_].afterMs <= now)
            clock_.Press(*input_.keys[next_++].press);
        if (now >= input_.keysMs)
            throw platform::ProgramEnd{platform::EndReason::TimeLimit};
        return clock_.PollKey();
    }
    std::int32_t ClockHundredths() override { return clock_.ClockHundredths(); }
    void Landed() { ++landings_; }

private:
    const Input& input_;
    hosts::VirtualHost& clock_;
    autoplay::BotHost* bot_;
    std::size_t next_ = 0;
    int landings_ = 0;
    bool keysBegun_ = false;
    std::int64_t keysFromMs_ = 0;
};

} // namespace

// Allocation stacks of a few frames are enough to tell where a bad block came from, and
// far cheaper to take at every allocation than the default thirty; a smaller quarantine
// of freed blocks (still many games' worth) spares the fresh pages each game would touch.
extern "C" const char* __asan_default_options() {
    return "malloc_context_size=5:quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = Decode(data, size);

    // A quicker bot: the fuzzer wants many games more than strong ones.
    autoplay::Weights quick;
    quick.Lookahead = 0;
    hosts::KeyScript script;
    std::int64_t limitMs = input.keysMs;
    if (input.player == Player::Keys || input.player == Player::Demo) {
        script.reserve(input.keys.size());
        for (const Key& key : input.keys)
            script.push_back(hosts::ScriptEvent::KeyPress(key.afterMs, *key.press));
    } else if (input.player == Player::BotThenKeys) {
        // The fuzz host ends the game; this limit only backs it up.
        limitMs = LongestStartMs + LongestMs + RunOnMs;
    }
    hosts::VirtualHost clock(std::move(script), input.startMs, limitMs);
    clock.SetStepMs(input.stepMs);
    std::optional<autoplay::BotHost> bot;
    if (input.player != Player::Keys)
        bot.emplace(clock, input.player == Player::Demo, quick);
    FuzzHost host(input, clock, bot ? &*bot : nullptr);

    auto game = std::make_unique<Game>(host);
    if (bot)
        bot->Follow(*game);
    int landings = 0;
    const platform::EndReason end = PlayGame(*game, input.level, [&] {
        host.Landed();
        const bool screenToo = ++landings % ScreenCheckEvery == 0;
        const std::string broken =
            screenToo ? checks::FindBrokenInvariant(*game) : checks::FindBrokenGridInvariant(*game);
        if (!broken.empty())
            Broken("after a landing", broken);
    });
    const bool entryTaken = game->ColourGrid(4, 1) != 0 || game->ColourGrid(5, 1) != 0;
    if (end == platform::EndReason::Blocked && !entryTaken)
        Broken("at the end", "the game ended blocked with the entry free");
    if (end == platform::EndReason::Completed && game->State.Level != platform::LastLevel + 1)
        Broken("at the end",
               "the game ended completed at level " + std::to_string(game->State.Level));
    return 0;
}
