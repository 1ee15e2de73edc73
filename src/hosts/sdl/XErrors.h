#pragma once
// What the X server reports back about the window.

namespace zirks::hosts::sdl {

// SDL wakes its own event wait by sending a message to the window over a second
// connection to the X server. The server may take the window's destruction, sent over
// the first connection as the game ends, before that message, and answer it with a
// BadWindow error; Xlib's default handler would then end the program with status 1
// after the game has ended well. From this call on, such errors (a message sent to a
// window that is already gone) are let pass; every other X error still goes to the
// handler that was there before. Call it before SDL starts; calling it again does
// nothing.
void LetMessagesToGoneWindowsPass();

// Whether an X error has said that the window, or what it is drawn with, is gone: another
// program destroyed it. Such errors are let pass too, with no report of their own, so that
// the host can end the game with one line that says what happened.
bool WindowWasDestroyed();

} // namespace zirks::hosts::sdl
