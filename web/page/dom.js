// The page's elements, and the picture, which takes the game's keys.

export function byId(id) {
  return document.getElementById(id);
}

export const canvas = byId('screen');

export function focusGame() {
  canvas.focus({ preventScroll: true });
}
