#pragma once
// zirks --replay: a recorded game shown in the window at the pace it was played.

#include "hosts/sdl/SdlHost.h"
#include "record/Format.h"

#include <string>

namespace zirks::app {

// Shows `recording` (read from `path`) at the pace it was played, or `speed` times as
// fast. The viewer's keys go to the window, never to the game: Esc stops, as closing the
// window or a signal does, at once whatever the recording holds. Returns the exit status:
// 1 when the game departs from the recording, or (with `strict`) when the recording is
// cut short; else 0.
int ShowReplay(hosts::sdl::SdlHost& host, const std::string& path,
               const record::Recording& recording, double speed, bool strict);

} // namespace zirks::app
