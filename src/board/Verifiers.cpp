#include "board/Verifiers.h"

#include <chrono>

namespace zirks::board {

namespace {

// How often an idle thread looks at the queue unasked: games another process queued, or
// leases run out.
constexpr auto Round = std::chrono::milliseconds(500);
// Games claimed at once: one write for several, while each verdict is its own.
constexpr int ClaimedAtOnce = 8;

} // namespace

Verifiers::Verifiers(Storage& store, VerifyLimits limits, std::function<TimeMs()> now, int threads,
                     std::string owner, TimeMs lease,
                     std::function<void(Id, const Outcome&, double)> onVerdict,
                     std::function<void(const std::string&)> onTrouble,
                     std::function<void(const std::vector<Id>&)> onClaimed)
    : OnVerdict(std::move(onVerdict)), OnTrouble(std::move(onTrouble)),
      OnClaimed(std::move(onClaimed)), store_(store), limits_(limits), now_(std::move(now)),
      owner_(std::move(owner)), lease_(lease) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { Work(i); });
}

Verifiers::~Verifiers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void Verifiers::Wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

void Verifiers::Work(int index) {
    const std::string owner = owner_ + "/" + std::to_string(index);
    while (!stopping_) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            seen = wakes_;
        }
        bool found = false;
        try {
            const TimeMs now = now_();
            std::vector<Claimed> claimed = store_.Claim(ClaimedAtOnce, owner, now, now + lease_);
            found = !claimed.empty();
            if (found && OnClaimed) {
                std::vector<Id> numbers;
                for (const Claimed& game : claimed)
                    numbers.push_back(game.Number);
                OnClaimed(numbers);
            }
            for (Claimed& game : claimed) {
                const auto began = std::chrono::steady_clock::now();
                const Outcome outcome = Verify(game.Bytes, game.Given, game.Received, limits_);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
                // Nothing stored means the lease ran out and another took the game: its
                // verdict is that one's to give (and to tell).
                if (const auto stored = store_.Finish(game.Number, owner, now_(), outcome);
                    stored && OnVerdict)
                    OnVerdict(game.Number, *stored, took.count());
            }
        } catch (const std::exception& error) {
            if (OnTrouble)
                OnTrouble(error.what());
        }
        if (found)
            continue;
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, Round, [&] { return stopping_ || wakes_ != seen; });
    }
}

} // namespace zirks::board
