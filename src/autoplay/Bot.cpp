#include "autoplay/Bot.h"

#include "platform/Keys.h"
#include "platform/TimeOfDay.h"

#include <cstdlib>

namespace zirks::autoplay {

namespace {

using platform::ExtendedKey;
using platform::OrdinaryKey;
namespace chars = platform::chars;
namespace scan = platform::scan;

// A person watching a demo wants to see the bonus before the next level starts.
constexpr std::int32_t DemoBonusHundredths = 200;
// In a demo the keys come at the pace of a quick hand, one per timer tick or so.
constexpr std::int32_t DemoKeyHundredths = 5;
// When a resting capsule's fall tick is this close, a key pressed now could reach the
// capsule that enters after it lands.
constexpr float LandingMargin = 0.12f;

std::int32_t Since(std::int32_t now, std::int32_t then) {
    constexpr std::int32_t day = platform::HundredthsPerDay;
    return ((now - then) % day + day) % day;
}

} // namespace

BotHost::BotHost(platform::Host& inner, bool demo) : BotHost(inner, demo, Weights{}) {}

BotHost::BotHost(platform::Host& inner, bool demo, const Weights& weights)
    : inner_(inner), demo_(demo), planner_(weights) {}

std::string BotHost::PollKey() {
    // The inner host is always asked, so that its clock, its window and its own ways of
    // ending the program go on as if a person were at the keyboard.
    const std::string personKey = inner_.PollKey();
    if (demo_ && !personKey.empty())
        quitting_ = true;
    if (flushNext_) {
        flushNext_ = false;
        return {};
    }
    if (quitting_) {
        // Esc is thrown away during a fast drop, so it is pressed again until it counts;
        // the drop lasts only a few passes.
        return Press(OrdinaryKey(chars::Esc));
    }
    if (game_ == nullptr)
        return {};
    return Decide();
}

std::string BotHost::Press(std::string key) {
    flushNext_ = true;
    ++keysPressed_;
    if (demo_)
        lastPressHundredths_ = inner_.ClockHundredths();
    return key;
}

bool BotHost::NewCapsule() const {
    return !planned_ || game_->State.Level != plannedLevel_ ||
           !(game_->ColourGrid == plannedColours_) || !(game_->LinkGrid == plannedLinks_);
}

void BotHost::Plan(CapsuleSpot from) {
    const Game& game = *game_;
    BottleCopy bottle{game.ColourGrid, game.LinkGrid, game.State.Score, game.State.ZirksLeft};
    const auto decision = planner_.Choose(
        bottle, from, CapsuleColours{game.Current.ColourA, game.Current.ColourB},
        CapsuleColours{game.Next.ColourA, game.Next.ColourB}, game.Next.Orientation);
    target_ = decision ? decision->Landing : LandingSpot(game.ColourGrid, from);
    plannedColours_ = game.ColourGrid;
    plannedLinks_ = game.LinkGrid;
    plannedLevel_ = game.State.Level;
    planned_ = true;
    stepFromRow_.reset();
    pathFrom_.reset();
}

std::optional<std::vector<Steer>> BotHost::PathFrom(CapsuleSpot spot) {
    // The way to the target depends only on the bottle, the spot and the target, and the
    // bottle and the target stay as they are until the next plan.
    if (pathFrom_ != spot) {
        path_ = PathToLanding(game_->ColourGrid, spot, target_, true);
        pathFrom_ = spot;
    }
    return path_;
}

std::string BotHost::Decide() {
    const Game& game = *game_;

    // Only the bonus box waits for a key while no zirk is left.
    if (game.State.ZirksLeft == 0) {
        if (demo_) {
            const std::int32_t now = inner_.ClockHundredths();
            if (bonusSeenHundredths_ < 0)
                bonusSeenHundredths_ = now;
            if (Since(now, bonusSeenHundredths_) < DemoBonusHundredths)
                return {};
            bonusSeenHundredths_ = -1;
        }
        return Press(OrdinaryKey(chars::Enter));
    }
    // Keys pressed during a fast drop are thrown away, and the one read in the pass that
    // lands would steer the capsule after it.
    if (game.State.FastDrop != 0)
        return {};
    if (demo_ && Since(inner_.ClockHundredths(), lastPressHundredths_) < DemoKeyHundredths)
        return {};

    const CapsuleSpot spot{game.Current.Column, game.Current.Row, game.Current.Orientation};
    if (NewCapsule())
        Plan(spot);
    if (stepFromRow_) {
        if (*stepFromRow_ == spot.Row)
            return {};
        stepFromRow_.reset();
    }

    const bool resting = !SteerResult(game.ColourGrid, spot, Steer::Step);
    if (resting && game.State.FallDeadline - game.TheServices.LastClock < LandingMargin)
        return {};

    auto keys = PathFrom(spot);
    if (!keys) {
        // Gravity or a refused key took the capsule off its way: think again from here.
        Plan(spot);
        keys = PathFrom(spot);
    }
    if (!keys || keys->empty())
        return Press(ExtendedKey(scan::Down));
    switch (keys->front()) {
    case Steer::Left:
        return Press(ExtendedKey(scan::Left));
    case Steer::Right:
        return Press(ExtendedKey(scan::Right));
    case Steer::Turn:
        return Press(ExtendedKey(scan::Up));
    case Steer::Step:
        stepFromRow_ = spot.Row;
        return Press(OrdinaryKey(chars::Space));
    case Steer::Drop:
        break;
    }
    return Press(ExtendedKey(scan::Down));
}

} // namespace zirks::autoplay
