// The choice: every reachable landing tried and judged, the best few weighed with the
// next capsule's best reply.

#include "autoplay/Planner.h"

#include "autoplay/PlannerParts.h"

#include <algorithm>
#include <limits>

namespace zirks::autoplay {

using namespace detail;

// Chooses a landing by a two-stage search. Each reachable landing is simulated on its own copy of
// the bottle and scored as reward plus shape; after sorting, the leading ones are scored again
// with the next capsule's best landing mixed in. The caller's bottle stays untouched, but Simulate
// also works on the planner's scratch members, so calls on one planner must not overlap.
Planner::Planner() : Planner(Weights{}) {}

// Members are initialised in declaration order, so scratchHost_ must stay declared before
// scratchServices_, which is built from it.
Planner::Planner(const Weights& weights) : weights_(weights), scratchServices_(scratchHost_) {}

std::optional<Decision> Planner::Choose(const BottleCopy& bottle, CapsuleSpot from,
                                        CapsuleColours current, CapsuleColours next,
                                        std::int16_t nextOrientation) {
    struct Candidate {
        Reachable Reach;
        BottleCopy After;
        double First = 0.0;
        double Total = 0.0;
    };
    std::vector<Candidate> candidates;
    for (Reachable& reachable : ReachableLandings(bottle.Colours, from, true)) {
        // A capsule of one colour fills the same cells either way round.
        const Footprint cells = FootprintOf(reachable.Landing, current);
        // With colours 2 and 2, orientations 1 and 3 give the same footprint and the first found
        // is kept; with 1 and 2 they give 1,2 and 2,1, so both are tried.
        const bool twin =
            std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                const Footprint other = FootprintOf(c.Reach.Landing, current);
                return c.Reach.Landing.Column == reachable.Landing.Column &&
                       c.Reach.Landing.Row == reachable.Landing.Row &&
                       c.Reach.Landing.Lying() == reachable.Landing.Lying() &&
                       other.First == cells.First && other.Second == cells.Second;
            });
        if (twin)
            continue;
        Candidate candidate{std::move(reachable), bottle};
        // A blocked entry scores -2e9, which sorts it last and, being at or below Blocked, bars it
        // from the reply search. Total is set here because that search skips blocked and finished
        // bottles.
        if (!Simulate(candidate.After, candidate.Reach.Landing, current))
            candidate.First = candidate.Total = 2 * Blocked;
        else if (candidate.After.ZirksLeft <= 0)
            candidate.First = candidate.Total = Reward(bottle, candidate.After);
        else
            candidate.First = Reward(bottle, candidate.After) + Shape(candidate.After.Colours);
        candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return std::nullopt;

    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.First > b.First; });
    // Without a reply search the first judgement decides.
    if (weights_.Lookahead <= 0)
        return Decision{candidates.front().Reach.Landing, candidates.front().Reach.Keys,
                        candidates.front().First};
    const std::size_t searched =
        std::min<std::size_t>(candidates.size(), static_cast<std::size_t>(weights_.Lookahead));
    for (std::size_t i = 0; i < searched; ++i) {
        Candidate& candidate = candidates[i];
        if (candidate.First <= Blocked || candidate.After.ZirksLeft <= 0)
            continue;
        const CapsuleSpot entry{EntryColumn, EntryRow, nextOrientation};
        // If every reply blocks the entry, best stays at -1e9; at a NextShare of 0.9 the total is
        // then near -9e8, still above a landing that blocks at once.
        double best = Blocked;
        if (Free(candidate.After.Colours, EntryColumn, EntryRow) &&
            Free(candidate.After.Colours, EntryColumn + 1, EntryRow)) {
            for (const Reachable& reply :
                 ReachableLandings(candidate.After.Colours, entry, false)) {
                BottleCopy replied = candidate.After;
                if (!Simulate(replied, reply.Landing, next))
                    continue;
                const double value = replied.ZirksLeft <= 0 ? Reward(candidate.After, replied)
                                                            : Reward(candidate.After, replied) +
                                                                  Shape(replied.Colours);
                best = std::max(best, value);
            }
        }
        const double shape = Shape(candidate.After.Colours);
        // First was reward plus shape, so this recovers the reward, which counts in full. Reward
        // 1040, shape -500 and best 800 give 1040 - 50 + 720 = 1710 at a share of 0.9.
        const double reward = candidate.First - shape;
        candidate.Total = reward + (1.0 - weights_.NextShare) * shape + weights_.NextShare * best;
    }
    // Only searched candidates have a meaningful Total. On a tie the earlier one, with the higher
    // or equal First, wins.
    const auto chosen = std::max_element(
        candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(searched),
        [](const Candidate& a, const Candidate& b) { return a.Total < b.Total; });
    return Decision{chosen->Reach.Landing, chosen->Reach.Keys, chosen->Total};
}

} // namespace zirks::autoplay
