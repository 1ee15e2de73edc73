// Trying a landing: the bottle as the game's own rules leave it after a capsule lands.

#include "autoplay/Planner.h"
#include "autoplay/PlannerParts.h"
#include "bottle/RunClearing.h"
#include "bottle/Settling.h"
#include "platform/TimeOfDay.h"

namespace zirks::autoplay {

using namespace detail;

// Plays a landing out on the given bottle: both halves are written in with their links, then runs
// are cleared and pieces settled until a pass clears nothing. The scratch clock moves on 6
// hundredths at each reading and wraps at midnight, so waits in the shared rules can end without
// real time passing.
std::int32_t Planner::ScratchHost::ClockHundredths() {
    hundredths_ = (hundredths_ + 6) % platform::HundredthsPerDay;
    return hundredths_;
}

bool Planner::Simulate(BottleCopy& bottle, CapsuleSpot landing, CapsuleColours colours) {
    const Footprint cells = FootprintOf(landing, colours);
    bottle.Colours(landing.Column, landing.Row) = cells.First;
    bottle.Colours(cells.Column2, cells.Row2) = cells.Second;
    bottle.Links(landing.Column, landing.Row) = landing.Lying() ? LeftHalf : TopHalf;
    bottle.Links(cells.Column2, cells.Row2) = landing.Lying() ? RightHalf : BottomHalf;
    for (;;) {
        std::int16_t runCleared = 0;
        ClearOneRun(scratchScreen_, scratchServices_, bottle.Colours, bottle.Links, Origin,
                    bottle.Score, bottle.ZirksLeft, runCleared);
        if (runCleared == 0)
            break;
        // Settling can line up a new run, so clearing is tried again after it.
        SettlePieces(scratchScreen_, bottle.Colours, bottle.Links, Origin);
    }
    return Free(bottle.Colours, EntryColumn, EntryRow) &&
           Free(bottle.Colours, EntryColumn + 1, EntryRow);
}

} // namespace zirks::autoplay
