/*
 * Measures a replay's key timing and landings, and names the measures that point to a program. Key
 * and Landed feed running counts and must be called in the order of the recording, because each
 * gap or reaction is taken from the time left by an earlier call. Landed also settles the forecast
 * that Predict made for the capsule just landed, then may have it make one for the next. Result
 * only reads the counts, so it can be asked more than once.
 */
#include "board/Signals.h"

#include "platform/Keys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace zirks::board {

namespace {

// Esc ends the game: it steers nothing.
constexpr std::int64_t EscKey = platform::chars::Esc;

} // namespace

std::string KeySignals::Json() const {
    nlohmann::json json = {{"keys", Keys},
                           {"fastKeys", FastKeys},
                           {"reactions", Reactions},
                           {"reactionMedianMs", ReactionMedianMs},
                           {"intervals", Intervals},
                           {"intervalMeanMs", std::llround(IntervalMeanMs)},
                           {"steadyPercent", std::llround(SteadyShare * 100)},
                           {"compared", Compared},
                           {"agreed", Agreed},
                           {"botLike", BotLike}};
    return json.dump();
}

KeyWatch::KeyWatch(const SignalLimits& limits)
    : limits_(limits), planner_(std::make_unique<autoplay::Planner>()) {}

KeyWatch::~KeyWatch() = default;

void KeyWatch::Key(std::int64_t key, std::int64_t ms) {
    ++keys_;
    if (key == EscKey)
        return;
    // Before the first landing both flags are false, so the opening capsule's keys add to the
    // total but give neither a reaction nor a gap.
    if (awaitingFirstKey_) {
        awaitingFirstKey_ = false;
        reactions_.push_back(ms - enteredMs_);
    } else if (steering_) {
        // Clamped because a time that runs backwards could become a huge unsigned bin number. A
        // gap of 57 ms goes to bin 5, one of 3000 ms or more to the last bin, 300.
        const std::int64_t gap = std::max<std::int64_t>(0, ms - lastKeyMs_);
        ++intervals_;
        intervalSum_ += static_cast<double>(gap);
        ++gaps_[std::min<std::size_t>(Bins, static_cast<std::size_t>(gap / BinMs))];
    }
    lastKeyMs_ = ms;
}

void KeyWatch::Landed(const Game& game, std::int64_t ms) {
    ++landings_;
    if (predicted_ && game.State.Level == predictedLevel_) {
        ++compared_;
        if (game.ColourGrid == predictedColours_ && game.LinkGrid == predictedLinks_)
            ++agreed_;
    }
    predicted_ = false;
    // The last landing of a level is followed by the bonus box and a new bottle: the keys
    // until the next landing tell nothing of steering.
    const bool levelGoesOn = game.State.ZirksLeft > 0;
    steering_ = levelGoesOn;
    awaitingFirstKey_ = levelGoesOn;
    enteredMs_ = ms;
    // The countdown starts at 0, so the first landing that leaves zirks is weighed; with
    // CompareEvery at 4 it restarts at 3, and the fourth such landing after is next. A landing
    // that ends a level leaves the countdown alone.
    if (levelGoesOn && untilWeighed_-- == 0) {
        ++weighed_;
        const int every = std::max(1, limits_.CompareEvery);
        untilWeighed_ = (weighed_ < limits_.ComparedDensely ? every : 16 * every) - 1;
        Predict(game);
    }
}

void KeyWatch::Predict(const Game& game) {
    // What the computer player would do with the capsule that has just entered, as it
    // plans it: from where the capsule stands, with the next one in view.
    autoplay::BottleCopy bottle{game.ColourGrid, game.LinkGrid, game.State.Score,
                                game.State.ZirksLeft};
    const autoplay::CapsuleSpot from{game.Current.Column, game.Current.Row,
                                     game.Current.Orientation};
    const autoplay::CapsuleColours current{game.Current.ColourA, game.Current.ColourB};
    const auto decision = planner_->Choose(
        bottle, from, current, autoplay::CapsuleColours{game.Next.ColourA, game.Next.ColourB},
        game.Next.Orientation);
    // Where no key moves the capsule there is no choice to agree with.
    if (!decision || !planner_->Simulate(bottle, decision->Landing, current))
        return;
    predicted_ = true;
    predictedLevel_ = game.State.Level;
    predictedColours_ = bottle.Colours;
    predictedLinks_ = bottle.Links;
}

KeySignals KeyWatch::Result(bool fastKeys) const {
    KeySignals signals;
    signals.Keys = keys_;
    signals.FastKeys = fastKeys;
    signals.Reactions = static_cast<int>(reactions_.size());
    if (!reactions_.empty()) {
        std::vector<std::int64_t> sorted = reactions_;
        // With an even count this is the upper of the two middle values: index 2 of 4.
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        signals.ReactionMedianMs = *middle;
    }
    signals.Intervals = intervals_;
    if (intervals_ > 0) {
        signals.IntervalMeanMs = intervalSum_ / intervals_;
        // The fullest window of neighbouring bins (the longest gaps' bin left out).
        const std::size_t width =
            static_cast<std::size_t>(std::max<std::int64_t>(1, limits_.SteadyWindowMs / BinMs));
        int inWindow = 0, most = 0;
        // With SteadyWindowMs at 60 the width is 6 bins: at bin 6 the count gains bin 6 and drops
        // bin 0, and so covers bins 1 to 6.
        for (std::size_t bin = 0; bin < Bins; ++bin) {
            inWindow += gaps_[bin];
            if (bin >= width)
                inWindow -= gaps_[bin - width];
            most = std::max(most, inWindow);
        }
        signals.SteadyShare = static_cast<double>(most) / intervals_;
    }
    signals.Compared = compared_;
    signals.Agreed = agreed_;

    if (fastKeys)
        signals.BotLike.push_back("fast-keys");
    if (signals.Reactions >= limits_.LeastReactions &&
        signals.ReactionMedianMs < limits_.FewestReactionMs)
        signals.BotLike.push_back("reaction");
    if (signals.Intervals >= limits_.LeastIntervals &&
        signals.SteadyShare > limits_.MostSteadyShare)
        signals.BotLike.push_back("steady");
    // Multiplying avoids a division by a zero count. At the default 0.75, 12 of 16 agreeing is not
    // enough and 13 is.
    if (signals.Compared >= limits_.LeastCompared &&
        static_cast<double>(signals.Agreed) >
            limits_.MostAgreement * static_cast<double>(signals.Compared))
        signals.BotLike.push_back("agreement");
    return signals;
}

} // namespace zirks::board
