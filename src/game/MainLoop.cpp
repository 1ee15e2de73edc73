#include "game/Game.h"

namespace zirks {

void Game::MainLoopPass() {
    ReadControls();
    FallTick();
    // A fast drop is not to be steered: whatever was pressed meanwhile is lost, Esc too.
    if (State.FastDrop != 0)
        State.KeyString.clear();
    if (State.KeyString.empty())
        return;
    DecodeKeyString();
    ActOnKeyCode();
    FlushKeys();
    if (State.KeyCode == KeyEsc)
        EndProgram(platform::EndReason::Esc);
}

void Game::DecodeKeyString() {
#if ZIRKS_JOYSTICK
    // The stick reading has set the key code itself.
    if (StickInUse)
        return;
#endif
    const auto code = [](char character) {
        return static_cast<std::int16_t>(static_cast<unsigned char>(character));
    };
    if (State.KeyString.size() == 2)
        State.KeyCode = static_cast<std::int16_t>(-code(State.KeyString[1]));
    else
        State.KeyCode = code(State.KeyString[0]);
}

void Game::ActOnKeyCode() {
    switch (State.KeyCode) {
    case KeySpace:
        State.FallDeadline = TheServices.ClockSeconds();
        break;
    case KeyDown:
        State.FastDrop = -1;
        break;
    case KeyUp:
        Rotate();
        break;
    case KeyRight:
        MoveRight();
        break;
    case KeyLeft:
        MoveLeft();
        break;
    default:
        break;
    }
}

void Game::FlushKeys() {
    // Only the first waiting key of a pass counts; held keys do not pile up.
    while (!TheServices.PollKey().empty()) {
    }
}

} // namespace zirks
