// Arbitrary bytes as a game: the first four choose the starting level, the time of day
// and who plays (keys alone, the bot with keys mixed in, or a demo that the keys end);
// the rest are pairs of a key and a delay. Every landing is checked, and so is the end.
//
// Byte 0: level 1 + b % 32. Bytes 1, 2: the time of day; 0xFF in byte 1 starts in the
// last half minute before midnight. Byte 3: b % 4 is 0 or 3 for keys alone, 1 for the
// bot with the keys mixed in, 2 for a demo. Then per key: a key byte (b % 16 picks from
// the table below) and a delay byte (below 128: milliseconds; from 128 on: steps of 40).

#include "autoplay/Bot.h"
#include "checks/Invariants.h"
#include "game/Game.h"
#include "hosts/virtual/VirtualHost.h"
#include "platform/Keys.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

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
// The bot thinks at every capsule, which costs far more than the game itself.
constexpr std::int64_t LongestBotMs = 20000;

enum class Player { Keys, BotAndKeys, Demo };

struct Input {
    std::int16_t level = 1;
    std::int64_t startMs = 0;
    Player player = Player::Keys;
    hosts::KeyScript script;
    std::int64_t limitMs = RunOnMs;
};

Input Decode(const std::uint8_t* data, std::size_t size) {
    Input input;
    auto byte = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    input.level = static_cast<std::int16_t>(1 + byte(0) % 32);
    if (byte(1) == 0xFF)
        input.startMs = platform::MsPerDay - 30000 + byte(2) * 100;
    else
        input.startMs = ((byte(1) << 8 | byte(2)) * 1318LL) % platform::MsPerDay;
    const int who = byte(3) % 4;
    input.player = who == 1 ? Player::BotAndKeys : who == 2 ? Player::Demo : Player::Keys;
    const std::int64_t longest = input.player == Player::Keys ? LongestMs : LongestBotMs;
    std::int64_t at = 0;
    for (std::size_t i = 4; i + 1 < size && at < longest - RunOnMs; i += 2) {
        const int delay = data[i + 1];
        at += delay < 128 ? delay : (delay - 127) * 40;
        input.script.push_back(hosts::ScriptEvent::KeyPress(at, Keys[data[i] % 16]));
    }
    input.limitMs = at + RunOnMs;
    return input;
}

[[noreturn]] void Broken(const char* when, const std::string& what) {
    std::fprintf(stderr, "broken invariant %s: %s\n", when, what.c_str());
    std::abort();
}

// Mixes scripted keys into the bot's play: a key that falls due goes to the game in
// place of what the bot would have pressed.
class MixedHost : public platform::Host {
public:
    MixedHost(autoplay::BotHost& bot, hosts::KeyScript script, const hosts::VirtualHost& clock)
        : bot_(bot), script_(std::move(script)), clock_(clock) {}
    std::string PollKey() override {
        std::string key = bot_.PollKey();
        if (next_ < script_.size() && script_[next_].AtMs <= clock_.ElapsedMs())
            return script_[next_++].Key();
        return key;
    }
    std::int32_t ClockHundredths() override { return bot_.ClockHundredths(); }

private:
    autoplay::BotHost& bot_;
    hosts::KeyScript script_;
    std::size_t next_ = 0;
    const hosts::VirtualHost& clock_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input = Decode(data, size);

    // A quicker bot: the fuzzer wants many games more than strong ones.
    autoplay::Weights quick;
    quick.Lookahead = 0;
    const bool scripted = input.player != Player::BotAndKeys;
    hosts::VirtualHost host(scripted ? input.script : hosts::KeyScript{}, input.startMs,
                            input.limitMs);
    std::optional<autoplay::BotHost> bot;
    std::optional<MixedHost> mixed;
    platform::Host* gameHost = &host;
    if (input.player != Player::Keys) {
        bot.emplace(host, input.player == Player::Demo, quick);
        gameHost = &*bot;
        if (input.player == Player::BotAndKeys) {
            mixed.emplace(*bot, input.script, host);
            gameHost = &*mixed;
        }
    }

    auto game = std::make_unique<Game>(*gameHost);
    game->StartingLevel = input.level;
    if (bot)
        bot->Watch(*game);
    game->AfterLanding = [&] {
        if (const std::string broken = checks::FindBrokenInvariant(*game); !broken.empty())
            Broken("after a landing", broken);
    };
    try {
        game->Run();
    } catch (const platform::ProgramEnd& end) {
        const bool entryTaken = game->ColourGrid(4, 1) != 0 || game->ColourGrid(5, 1) != 0;
        if (end.reason == platform::EndReason::Blocked && !entryTaken)
            Broken("at the end", "the game ended blocked with the entry free");
        if (end.reason == platform::EndReason::Completed && game->State.Level != 33)
            Broken("at the end",
                   "the game ended completed at level " + std::to_string(game->State.Level));
    }
    return 0;
}
