// The notice over the picture while the game is paused.
import { byId } from './dom.js';
import { say } from './speech.js';

const pausedNotice = byId('paused');

export function showPause(paused) {
  pausedNotice.hidden = !paused;
  if (paused) say('Paused');
}

export function isPaused() {
  return !pausedNotice.hidden;
}
