#include "game/Game.h"

#include <iostream>

namespace zirks {

void Game::TakePositionOf(const Game& other) {
    State = other.State;
    Current = other.Current;
    Next = other.Next;
    ColourGrid = other.ColourGrid;
    LinkGrid = other.LinkGrid;
    TheScreen = other.TheScreen;
    TheServices.RandomState = other.TheServices.RandomState;
}

Game::Game(platform::Host& host) : TheScreen(), TheServices(host) {}

void Game::Run() {
    StartUp();
    for (;;)
        MainLoopPass();
}

void Game::EndProgram(platform::EndReason reason) {
    // The display is handed back by whoever catches this, far above the game.
    throw platform::ProgramEnd{reason};
}

void Game::PutCapsule(PutMode mode) {
    TheScreen.PutBlock(Current.X, Current.Y, SheetBlock(Sheet, Current.Slot()), mode);
}

void Game::RefreshScoreAndZirks() {
    DrawScore();
    DrawZirksLeft();
}

void Game::DrawScore() {
    TheScreen.LocateText(panel::Score.Row, panel::Score.Column);
    TheScreen.SetTextColour(panel::Score.Colour);
    TheScreen.PrintFormatted(panel::ScoreFormat, State.Score);
}

void Game::DrawZirksLeft() {
    // The zirk count's colour stays in force: the bonus box and the level field use it.
    TheScreen.LocateText(panel::ZirksLeft.Row, panel::ZirksLeft.Column);
    TheScreen.SetTextColour(panel::ZirksLeft.Colour);
    TheScreen.PrintNumber(State.ZirksLeft);
}

void Game::DrawLevelNumber() {
    // In whatever colour is in force.
    TheScreen.LocateText(panel::Level.Row, panel::Level.Column);
    TheScreen.PrintNumber(State.Level);
}

} // namespace zirks

namespace zirks {

#if ZIRKS_JOYSTICK

void Game::CalibrateControls() {
    platform::Host& host = TheServices.Host();
    std::ostream& terminal = Terminal ? *Terminal : std::cout;
    StickInUse = host.HasStick();
    if (!StickInUse) {
        terminal << "No joystick found: the keyboard steers.\n" << std::flush;
        return;
    }
    CalibrateStick(host, Calibration, terminal);
}

// The press that ended the calibration must not turn the first capsule.
void Game::WaitForControlsAtRest() {
    if (StickInUse)
        while (ButtonActive(TheServices.Host())) {
        }
}

void Game::ReadControls() {
    if (!StickInUse) {
        State.KeyString = TheServices.PollKey();
        return;
    }
    const StickCommand command = ReadStick(TheServices.Host(), TheServices, Calibration);
    State.KeyString = command.KeyString;
    if (command.SetsKeyCode)
        State.KeyCode = command.KeyCode;
    if (command.Rotate)
        Rotate();
}

// While the button is held the capsule keeps falling and nothing else is read.
void Game::AfterRotate() {
    if (StickInUse)
        while (ButtonActive(TheServices.Host()))
            FallTick();
}

void Game::WaitForBonusKey() {
    if (!StickInUse) {
        State.KeyString = TheServices.WaitKey();
        return;
    }
    while (!ButtonActive(TheServices.Host())) {
    }
}

#else

// With the keyboard alone there is nothing to calibrate and nothing to let go of.
void Game::CalibrateControls() {}
void Game::WaitForControlsAtRest() {}
void Game::AfterRotate() {}

void Game::ReadControls() {
    State.KeyString = TheServices.PollKey();
}

// The key that leaves the bonus box is decoded by the main loop in the pass in progress.
void Game::WaitForBonusKey() {
    State.KeyString = TheServices.WaitKey();
}

#endif

} // namespace zirks
