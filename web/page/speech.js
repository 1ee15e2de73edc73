// Said aloud by a screen reader, and not shown: a pause, a game's end, the board's verdict.
import { byId } from './dom.js';

const said = byId('said');

export function say(text) {
  said.textContent = text;
}
