#pragma once
// The game: all game-wide state and the flow that acts on it, from start-up through
// the main loop, the moves, the fall tick and landing, to the end of each level.

#include "bottle/Bottle.h"
#include "bottle/Capsule.h"
#include "platform/Host.h"
#include "platform/Keys.h"
#include "screen/Layout.h"
#include "screen/Screen.h"
#include "screen/SpriteSheet.h"
#include "services/Services.h"

#if ZIRKS_JOYSTICK
#include "joystick/Stick.h"
#endif

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace zirks {

// The game-wide state. The flags (FastDrop, Landed) keep the game's own values, -1 for
// true and 0 for false, in 16-bit integers as the game set and tested them; the edges
// (zirks-sim's state JSON) turn them into booleans, and nothing inside should.
struct GameState {
    std::int16_t Level = 1;
    float FallSpeed = 2.0f;
    float SpeedStep = 0.1f;
    std::int16_t ZirksLeft = 3;
    std::int16_t ZirkRows = 2;
    std::int32_t Score = 0;
    float FallDeadline = 0.0f;
    std::int16_t FastDrop = 0;
    std::int16_t Landed = 0;
    std::string KeyString;
    std::int16_t KeyCode = 0;
};

// Key codes the main loop acts on.
using platform::KeyDown;
using platform::KeyEsc;
using platform::KeyLeft;
using platform::KeyRight;
using platform::KeySpace;
using platform::KeyUp;

class Game {
public:
    explicit Game(platform::Host& host);

    // The level start-up begins at (1 to 32), with the state that completing the levels
    // before it would leave: zirks and rows by the level rules, the fall speed grown once
    // per level, score 0. Set before Run().
    std::int16_t StartingLevel = 1;

    // Start-up, then the main loop until the program ends by throwing ProgramEnd.
    void Run();

    void StartUp();
    void MainLoopPass();

    void FallTick();
    void MoveLeft();
    void MoveRight();
    void Rotate();
    void CompleteLevel();
    [[noreturn]] void EndProgram(platform::EndReason reason);

    // Called at the end of every fall tick that landed a capsule, after the hand-over.
    // For tools (the simulator's trace, the invariant checks); the game never needs it.
    std::function<void()> AfterLanding;

    // The terminal the program was started from, for what it says before the game's
    // screen is shown (the joystick build's calibration prompts); none is standard output.
    std::ostream* Terminal = nullptr;

    GameState State;
    Capsule Current;
    Capsule Next;
    Grid ColourGrid;
    Grid LinkGrid;
    PieceColourTable PieceColours;
    BottleGeometry Geometry;
    Point BottleOrigin;
    SpriteSheet Sheet{};

    Screen TheScreen;
    Services TheServices;

#if ZIRKS_JOYSTICK
    // Measured once at start-up; without a stick to measure the keyboard steers.
    StickCalibration Calibration;
    bool StickInUse = false;
#endif

    // Puts this game where `other` stands: its state, both capsules, the grids, the
    // screen and the random numbers' state: everything the game's rules read and change
    // as it plays. The one way a tool (a benchmark, a test) starts a game again from a
    // position it set up; the host, the sprite sheet and the hooks stay this game's.
    void TakePositionOf(const Game& other);

    // Where the next capsule is shown, in the middle of its panel.
    static constexpr int PreviewX = 257;
    static constexpr int PreviewY = 37;

private:
    void ResolveBottle();
    void RefreshScoreAndZirks();
    void DrawScore();
    void DrawZirksLeft();
    void DrawLevelNumber();
    void PutCapsule(PutMode mode);

    void SetLevelCounts(std::int16_t level);
    void DrawPanelTexts();
    void ActOnKeyCode();
    void FlushKeys();
    bool FallStepDue();
    void WriteLandedCapsule();
    void HandOverToNext();

    // The places the stick steers in, in the joystick build. With the keyboard alone
    // they read keys or do nothing.
    void CalibrateControls();
    void WaitForControlsAtRest();
    void ReadControls();
    void DecodeKeyString();
    void AfterRotate();
    void WaitForBonusKey();
};

} // namespace zirks
