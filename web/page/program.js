// Calls into the program (zirks.js and zirks.wasm), once it runs.

// Calls the program with `texts`, each followed by its length in bytes; gives its text.
export function callWithText(fn, texts) {
  const pointers = texts.map(function (text) { return Module.allocateUTF8(text); });
  const args = [];
  texts.forEach(function (text, i) { args.push(pointers[i], Module.lengthBytesUTF8(text)); });
  try {
    return Module.UTF8ToString(fn.apply(null, args));
  } finally {
    pointers.forEach(function (pointer) { Module._free(pointer); });
  }
}

// The game just ended, as a file for zirks-sim --replay (and zirks --replay).
export function recordingBytes() {
  const at = Module._zirks_recording();
  return Module.HEAPU8.slice(at, at + Module._zirks_recording_size());
}

// The best table's entries, from the text of a scores file.
export function scoreEntries(text) {
  return JSON.parse(callWithText(Module._zirks_score_table_json, [text]));
}
