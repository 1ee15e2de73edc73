#include "bottle/CapsuleSupply.h"
#include "BottleTesting.h"

#include <gtest/gtest.h>

#include <set>

namespace zirks::testing {
namespace {

struct Kind {
    std::int16_t colourA;
    std::int16_t colourB;
    std::array<std::int16_t, 4> slots;
};

// The six capsule kinds as the game has them.
const Kind Kinds[6] = {
    {1, 1, {1, 81, 1, 81}},
    {4, 4, {641, 721, 641, 721}},
    {14, 14, {1281, 1361, 1281, 1361}},
    {1, 4, {161, 241, 481, 561}},
    {1, 14, {321, 401, 961, 1041}},
    {4, 14, {801, 881, 1121, 1201}},
};

// The draw a re-seed from the host's clock would give, read as the 24-bit state that
// follows it, so that the expected choice is formed in exact integers.
std::uint32_t NextState(FakeHost host, std::uint32_t state) {
    Services oracle(host);
    oracle.RandomState = state;
    oracle.Reseed(oracle.ClockSeconds());
    oracle.NextRandom();
    return oracle.RandomState;
}

struct Supply {
    explicit Supply(std::int32_t hundredths, std::uint32_t state = 0) : Services_(Host) {
        FillPieceColours(Colours);
        Host.FixedHundredths = hundredths;
        Services_.RandomState = state;
    }
    Kind ChooseColours() {
        Kind chosen{};
        ChooseCapsuleColours(Services_, Colours, chosen.slots, chosen.colourA, chosen.colourB);
        return chosen;
    }
    std::int16_t Orientation() {
        std::int16_t orientation = 0;
        ChooseOrientation(Services_, orientation);
        return orientation;
    }

    FakeHost Host;
    Services Services_;
    PieceColourTable Colours;
};

void ExpectKind(const Kind& chosen, int kind) {
    const Kind& expected = Kinds[kind - 1];
    EXPECT_EQ(chosen.colourA, expected.colourA) << "kind " << kind;
    EXPECT_EQ(chosen.colourB, expected.colourB) << "kind " << kind;
    EXPECT_EQ(chosen.slots, expected.slots) << "kind " << kind;
}

TEST(CapsuleSupply, EveryKindGetsItsColoursAndSprites) {
    std::set<int> seen;
    for (std::int32_t clock = 4'000'000; seen.size() < 6 && clock < 4'000'200; ++clock) {
        Supply supply(clock, 0x5A);
        const std::uint32_t state = NextState(supply.Host, supply.Services_.RandomState);
        const int kind = 1 + static_cast<int>((std::uint64_t{state} * 6) >> 24);
        seen.insert(kind);
        ExpectKind(supply.ChooseColours(), kind);
        EXPECT_EQ(supply.Services_.RandomState, state);
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(CapsuleSupply, EveryCapsuleEntersLyingDown) {
    std::set<int> seen;
    for (std::int32_t clock = 4'000'000; clock < 4'000'100; ++clock) {
        Supply supply(clock, 0xA5);
        const std::uint32_t state = NextState(supply.Host, supply.Services_.RandomState);
        const std::int16_t orientation = supply.Orientation();
        EXPECT_EQ(orientation, state < (1u << 23) ? 1 : 3);
        seen.insert(orientation);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 3}));
}

// Clock readings and kept low bits whose re-seed draws exactly the value named, found by
// searching the clock values of a day.
struct Draw {
    const char* what;
    std::int32_t clock;
    std::uint32_t lowBits;
    std::uint32_t state;
    int kind;
    std::int16_t orientation;
};

TEST(CapsuleSupply, TheEdgesOfTheDrawAreFormedExactly) {
    const Draw draws[] = {
        {"r = 0", 72168, 65, 0, 1, 1},
        {"r just below 1", 137708, 236, 0xFFFFFF, 6, 3},
        {"r = 1/2", 70568, 65, 0x800000, 4, 3},
        {"r just below 1/2", 134508, 236, 0x7FFFFF, 3, 1},
        // Six times this draw rounds up to 5 in single precision.
        {"r just below 5/6", 7484, 122, 0xD55555, 5, 3},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.what);
        Supply colours(d.clock, d.lowBits);
        ASSERT_EQ(NextState(colours.Host, d.lowBits), d.state);
        ExpectKind(colours.ChooseColours(), d.kind);
        Supply orientation(d.clock, d.lowBits);
        EXPECT_EQ(orientation.Orientation(), d.orientation);
    }
}

TEST(CapsuleSupply, ChoicesFollowTheClockAndTheKeptLowBits) {
    Supply first(5'000'000, 17);
    Supply second(5'000'000, 17);
    std::set<std::array<std::int16_t, 4>> kinds;
    for (int i = 0; i < 12; ++i) {
        const Kind a = first.ChooseColours();
        const Kind b = second.ChooseColours();
        EXPECT_EQ(a.slots, b.slots);
        EXPECT_EQ(first.Orientation(), second.Orientation());
        kinds.insert(a.slots);
    }
    // Within one clock step the choices are not copies of one another.
    EXPECT_GT(kinds.size(), 1u);
}

} // namespace
} // namespace zirks::testing
