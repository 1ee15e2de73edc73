#pragma once
// How a game's keys were pressed, measured while the verifier replays it: what tells a
// person at the keyboard from a program pressing the keys. A person takes a while to see
// a new capsule and move, presses at an uneven pace, and picks a landing of their own now
// and then; the computer player answers at once, at a steady pace, and always picks the
// landing its judgement ranks first. None of this refuses a game: it asks a person to
// look.

#include "autoplay/Planner.h"
#include "game/Game.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zirks::board {

struct SignalLimits {
    // A person's first key for a new capsule comes this long after it enters, or later,
    // at the median: seeing it and moving a finger takes a person 150 ms or more.
    std::int64_t FewestReactionMs = 150;
    // The gaps between the keys that steer one capsule: the largest share of them within
    // SteadyWindowMs of each other (the recorded time moves in timer ticks of 55 ms, so
    // a program's fixed gap shows as two neighbouring values). A person's gaps spread
    // over hundreds of milliseconds.
    std::int64_t SteadyWindowMs = 60;
    double MostSteadyShare = 0.6;
    // The share of landings the computer player would have chosen too. Many landings are
    // plain to any good player (the computer player with other weights agrees on 33 to
    // 84 % of them), and a person slips now and then besides; the computer player held
    // to a person's pace still agrees on 84 % or more (and on a few landings weighed, a
    // few points less).
    double MostAgreement = 0.75;
    // A measure speaks only with this many samples: a short game says little.
    int LeastReactions = 10;
    int LeastIntervals = 20;
    int LeastCompared = 16;
    // The computer player's choice is weighed for one landing in this many (the first,
    // and every so many after): weighing one costs about as much as replaying a minute
    // of a person's game.
    int CompareEvery = 4;
    // Past this many weighed, one in 16 times as many: a long game of the computer
    // player's lands some 20 capsules a second, and its share is told by then.
    int ComparedDensely = 128;
};

struct KeySignals {
    std::int64_t Keys = 0;
    // More keys in one second than people press (found from the records alone).
    bool FastKeys = false;
    // The first key after each new capsule: how many were measured, and their median.
    int Reactions = 0;
    std::int64_t ReactionMedianMs = 0;
    // The gaps between keys that steer one capsule: how many, their mean, and the largest
    // share of them within SteadyWindowMs of each other.
    int Intervals = 0;
    double IntervalMeanMs = 0;
    double SteadyShare = 0;
    // Landings weighed against the computer player's choice, and how many agreed.
    int Compared = 0;
    int Agreed = 0;
    // The measures that say a program pressed the keys: "fast-keys", "reaction",
    // "steady", "agreement".
    std::vector<std::string> BotLike;

    // A JSON object of all of the above.
    std::string Json() const;
};

// Gathers the measures as a replay goes: hand it every key and every landing.
class KeyWatch {
public:
    explicit KeyWatch(const SignalLimits& limits = {});
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    void Key(std::int64_t key, std::int64_t ms);
    // After a landing whose check matched, at recorded time `ms`.
    void Landed(const Game& game, std::int64_t ms);

    KeySignals Result(bool fastKeys) const;

private:
    void Predict(const Game& game);

    SignalLimits limits_;
    std::unique_ptr<autoplay::Planner> planner_;
    std::int64_t keys_ = 0;
    // Since the capsule in play entered: when it did, whether a key came since, the last
    // key's time.
    std::int64_t enteredMs_ = 0;
    bool awaitingFirstKey_ = false;
    bool steering_ = false;
    std::int64_t lastKeyMs_ = 0;
    std::vector<std::int64_t> reactions_;
    // The gaps, in bins of BinMs up to the last, which holds every longer one.
    static constexpr std::int64_t BinMs = 10;
    static constexpr std::size_t Bins = 300;
    std::array<int, Bins + 1> gaps_{};
    int intervals_ = 0;
    double intervalSum_ = 0;
    // The bottle the computer player's choice would leave, for the capsule in play.
    bool predicted_ = false;
    std::int16_t predictedLevel_ = 0;
    Grid predictedColours_;
    Grid predictedLinks_;
    int landings_ = 0;
    // Landings until the next one weighed, and how many were.
    int untilWeighed_ = 0;
    int weighed_ = 0;
    int compared_ = 0;
    int agreed_ = 0;
};

} // namespace zirks::board
