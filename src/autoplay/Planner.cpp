// The choice: every reachable landing tried and judged, the best few weighed with the
// next capsule's best reply.

#include "autoplay/Planner.h"

#include "autoplay/PlannerParts.h"

#include <algorithm>
#include <limits>

namespace zirks::autoplay {

using namespace detail;

Planner::Planner() : Planner(Weights{}) {}

Planner::Planner(const Weights& weights) : weights_(weights), scratchServices_(scratchHost_) {}

std::optional<Decision> Planner::Choose(const BottleCopy& bottle, CapsuleSpot from,
                                        CapsuleColours current, CapsuleColours next,
                                        std::int16_t nextOrientation) {
    struct Candidate {
        Reachable reach;
        BottleCopy after;
        double first = 0.0;
        double total = 0.0;
    };
    std::vector<Candidate> candidates;
    for (Reachable& reachable : ReachableLandings(bottle.Colours, from, true)) {
        // A capsule of one colour fills the same cells either way round.
        const Footprint cells = FootprintOf(reachable.Landing, current);
        const bool twin =
            std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                const Footprint other = FootprintOf(c.reach.Landing, current);
                return c.reach.Landing.Column == reachable.Landing.Column &&
                       c.reach.Landing.Row == reachable.Landing.Row &&
                       c.reach.Landing.Lying() == reachable.Landing.Lying() &&
                       other.first == cells.first && other.second == cells.second;
            });
        if (twin)
            continue;
        Candidate candidate{std::move(reachable), bottle};
        if (!Simulate(candidate.after, candidate.reach.Landing, current))
            candidate.first = candidate.total = 2 * Blocked;
        else if (candidate.after.ZirksLeft <= 0)
            candidate.first = candidate.total = Reward(bottle, candidate.after);
        else
            candidate.first = Reward(bottle, candidate.after) + Shape(candidate.after.Colours);
        candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return std::nullopt;

    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.first > b.first; });
    // Without a reply search the first judgement decides.
    if (weights_.Lookahead <= 0)
        return Decision{candidates.front().reach.Landing, candidates.front().reach.Keys,
                        candidates.front().first};
    const std::size_t searched =
        std::min<std::size_t>(candidates.size(), static_cast<std::size_t>(weights_.Lookahead));
    for (std::size_t i = 0; i < searched; ++i) {
        Candidate& candidate = candidates[i];
        if (candidate.first <= Blocked || candidate.after.ZirksLeft <= 0)
            continue;
        const CapsuleSpot entry{EntryColumn, EntryRow, nextOrientation};
        double best = Blocked;
        if (Free(candidate.after.Colours, EntryColumn, EntryRow) &&
            Free(candidate.after.Colours, EntryColumn + 1, EntryRow)) {
            for (const Reachable& reply :
                 ReachableLandings(candidate.after.Colours, entry, false)) {
                BottleCopy replied = candidate.after;
                if (!Simulate(replied, reply.Landing, next))
                    continue;
                const double value = replied.ZirksLeft <= 0 ? Reward(candidate.after, replied)
                                                            : Reward(candidate.after, replied) +
                                                                  Shape(replied.Colours);
                best = std::max(best, value);
            }
        }
        const double shape = Shape(candidate.after.Colours);
        const double reward = candidate.first - shape;
        candidate.total = reward + (1.0 - weights_.NextShare) * shape + weights_.NextShare * best;
    }
    const auto chosen = std::max_element(
        candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(searched),
        [](const Candidate& a, const Candidate& b) { return a.total < b.total; });
    return Decision{chosen->reach.Landing, chosen->reach.Keys, chosen->total};
}

} // namespace zirks::autoplay
