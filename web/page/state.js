// What the page is doing now, shared by its parts. The panel shown holds the program's
// way on: the start panel `begin` (given the level), the end panel `startNext` (given
// whether a recording is to be watched instead); each is taken once.
export const now = {
  // The program runs, and its exports answer.
  ready: false,
  begin: null,
  startNext: null,
  // The board is asked for a token: the game waits for its answer.
  taking: false,
  // A recording plays in the watcher.
  watching: false,
  // The computer player's game, from ?demo, until it ends.
  demoPlaying: new URLSearchParams(window.location.search).has('demo'),
  // The game just ended: { score, date }.
  ended: null,
  // Pictures painted so far.
  painted: 0,
};
