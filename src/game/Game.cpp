#include "game/Game.h"

namespace zirks {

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
    TheScreen.LocateText(13, 31);
    TheScreen.SetTextColour(15);
    TheScreen.PrintFormatted("###,###", State.Score);
    // The zirk count's colour stays in force: the bonus box and the level field use it.
    TheScreen.LocateText(17, 33);
    TheScreen.SetTextColour(11);
    TheScreen.PrintNumber(State.ZirksLeft);
}

} // namespace zirks

namespace zirks {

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

} // namespace zirks
