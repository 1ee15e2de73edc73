#pragma once
// The terminal closing (SIGHUP) ends the game as SIGTERM does, which SDL, once started,
// turns into a request to quit. Under nohup the signal stays ignored.

namespace zirks::app {

// Call once SDL has taken SIGTERM and SIGINT.
void EndOnHangUp();

} // namespace zirks::app
