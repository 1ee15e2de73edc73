// Reads a 320 x 200 picture of the game back into what it shows: colour attributes, the
// bottle's cells, the falling and the next capsule, and the panel's texts, and compares
// that with the game's state as zirks-sim --dump writes it.
import { existsSync, readFileSync } from 'node:fs';
import { ScreenFactsPath } from './native.mjs';

// The screen as the game defines it, written out by the native build.
if (!existsSync(ScreenFactsPath)) throw new Error(`${ScreenFactsPath} is missing: build the ci preset first`);
const Facts = JSON.parse(readFileSync(ScreenFactsPath, 'utf8'));

export const Width = Facts.width;
export const Height = Facts.height;

// The sixteen colours an attribute can show; the game leaves the palette at attribute n
// showing colour n once its first screen is drawn.
export const StandardColours = Facts.standardColours;

export const Bottle = Facts.bottle;
export const Preview = Facts.preview;

// Piece kinds by base shade: the light shade of each.
const LightOf = Facts.lightOf;

const ZirkMask = Facts.zirkMask;

// RGBA pixels (a screen's worth unless told) to attributes; a colour no attribute shows
// becomes -1.
export function toAttributes(rgba, count = Width * Height) {
  const byColour = new Map(StandardColours.map((rgb, attribute) => [rgb, attribute]));
  const attributes = new Int8Array(count);
  for (let i = 0; i < count; ++i) {
    const rgb = (rgba[i * 4] << 16) | (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2];
    attributes[i] = byColour.has(rgb) ? byColour.get(rgb) : -1;
  }
  return attributes;
}

// The text font, read from the table the native build makes from the console font.
export function loadFont(fontTablePath) {
  const text = readFileSync(fontTablePath, 'utf8');
  const glyphs = [...text.matchAll(/\{\{([\d,\s]+)\}\}/g)].map((m) => m[1].split(',').map(Number));
  if (glyphs.length !== 256 || glyphs.some((g) => g.length !== 8)) {
    throw new Error(`${fontTablePath}: expected 256 glyphs of 8 rows, found ${glyphs.length}`);
  }
  const byPicture = new Map();
  // Where several codes share a picture (the blank one above all) the printable one wins.
  for (let code = 255; code >= 0; --code) byPicture.set(glyphs[code].join(','), code);
  for (let code = 126; code >= 32; --code) byPicture.set(glyphs[code].join(','), code);
  return { glyphs, byPicture };
}

// The characters in `length` text cells from (row, column), both counted from 1; a cell
// that is no glyph of the font reads as '?'.
export function readText(attributes, font, row, column, length) {
  let out = '';
  for (let c = column; c < column + length; ++c) {
    const rows = [];
    for (let y = 0; y < 8; ++y) {
      let bits = 0;
      for (let x = 0; x < 8; ++x) {
        const a = attributes[((row - 1) * 8 + y) * Width + (c - 1) * 8 + x];
        if (a !== 0) bits |= 0x80 >> x;
      }
      rows.push(bits);
    }
    const code = font.byPicture.get(rows.join(','));
    out += code === undefined ? '?' : String.fromCharCode(code);
  }
  return out;
}

function cellPixels(attributes, left, top) {
  const pixels = [];
  for (let y = 0; y < Bottle.cellHeight; ++y)
    for (let x = 0; x < Bottle.cellWidth; ++x) pixels.push(attributes[(top + y) * Width + left + x]);
  return pixels;
}

// What is wrong with a cell that should hold `value` (0 empty, +c a capsule half of base
// shade c, -c a zirk), or '' when it looks right.
function cellFault(pixels, value) {
  if (value === 0) {
    const lit = pixels.filter((a) => a !== 0).length;
    return lit ? `should be empty but has ${lit} lit pixels` : '';
  }
  const base = Math.abs(value);
  const light = LightOf[base];
  if (light === undefined) return `holds ${value} in the state, which is no piece colour`;
  if (value < 0) {
    const wrong = pixels.filter((a, i) => {
      const m = ZirkMask[Math.floor(i / Bottle.cellWidth)][i % Bottle.cellWidth];
      return a !== (m === '.' ? 0 : base);
    }).length;
    return wrong ? `should show a zirk of colour ${base}, ${wrong} pixels differ` : '';
  }
  const counts = { base: 0, light: 0, black: 0, other: 0 };
  for (const a of pixels) {
    if (a === base) counts.base++;
    else if (a === light) counts.light++;
    else if (a === 0) counts.black++;
    else counts.other++;
  }
  if (counts.other || counts.base < 60 || counts.light > counts.base) {
    return `should show a capsule half of colour ${base}, has ${JSON.stringify(counts)}`;
  }
  return '';
}

// The cells the falling capsule covers, with the base shade each shows.
export function capsuleCells(capsule) {
  const { column, row, orientation, colourA, colourB } = capsule;
  switch (orientation) {
    case 1: return [[column, row, colourA], [column + 1, row, colourB]];
    case 2: return [[column, row, colourA], [column, row + 1, colourB]];
    case 3: return [[column, row, colourB], [column + 1, row, colourA]];
    case 4: return [[column, row, colourB], [column, row + 1, colourA]];
    default: return [];
  }
}

export function formatScore(score) {
  const digits = String(Math.abs(score));
  let number = '';
  for (let i = 0; i < digits.length; ++i) {
    if (i > 0 && (digits.length - i) % 3 === 0) number += ',';
    number += digits[i];
  }
  return number.length > 7 ? '%' + number : number.padStart(7, ' ');
}

// Every way the picture and the state disagree, as readable lines; empty when they agree.
// `bottle` false skips the bottle and the capsules (the bonus box covers them).
export function disagreements(attributes, state, font, { bottle = true } = {}) {
  const faults = [];
  const unknown = attributes.indexOf(-1);
  if (unknown >= 0) {
    faults.push(`pixel (${unknown % Width}, ${Math.floor(unknown / Width)}) shows no attribute's colour`);
  }
  if (bottle) {
    const expected = state.colourGrid.map((row) => row.slice());
    for (const [column, row, colour] of capsuleCells(state.capsule)) {
      if (column < 1 || column > Bottle.columns || row < 1 || row > Bottle.rows) {
        faults.push(`the capsule's cell (${column}, ${row}) lies outside the bottle`);
        continue;
      }
      const held = expected[row - 1][column - 1];
      if (held !== 0 && held !== colour) {
        faults.push(`the capsule's cell (${column}, ${row}) shows ${colour} where the grid holds ${held}`);
      }
      expected[row - 1][column - 1] = colour;
    }
    for (let row = 1; row <= Bottle.rows; ++row) {
      for (let column = 1; column <= Bottle.columns; ++column) {
        const left = Bottle.left + (column - 1) * Bottle.cellWidth;
        const top = Bottle.top + (row - 1) * Bottle.cellHeight;
        const fault = cellFault(cellPixels(attributes, left, top), expected[row - 1][column - 1]);
        if (fault) faults.push(`cell (${column}, ${row}) ${fault}`);
      }
    }
    const next = capsuleCells({ ...state.next, column: 1, row: 1 });
    for (const [column, row, colour] of next) {
      const left = Preview.x + (column - 1) * Bottle.cellWidth;
      const top = Preview.y + (row - 1) * Bottle.cellHeight;
      const fault = cellFault(cellPixels(attributes, left, top), colour);
      if (fault) faults.push(`the next capsule's ${column === 1 && row === 1 ? 'first' : 'second'} half ${fault}`);
    }
  }
  const texts = [
    ['score', ...Facts.panel.score, 7, formatScore(state.score)],
    ['zirks left', ...Facts.panel.zirksLeft, 0, ` ${state.zirksLeft} `],
    ['level', ...Facts.panel.level, 0, ` ${state.level} `],
  ];
  for (const [name, row, column, length, want] of texts) {
    const shown = readText(attributes, font, row, column, length || want.length);
    if (shown !== want) faults.push(`the panel shows ${name} "${shown}", the state says "${want}"`);
  }
  return faults;
}

// The pixels at which two attribute pictures differ, grouped into a few readable lines.
export function pictureDifferences(expected, actual, limit = 12) {
  const lines = [];
  let count = 0;
  for (let i = 0; i < Width * Height; ++i) {
    if (expected[i] !== actual[i]) {
      if (++count <= limit) {
        lines.push(`(${i % Width}, ${Math.floor(i / Width)}): expected ${expected[i]}, shown ${actual[i]}`);
      }
    }
  }
  if (count > limit) lines.push(`... ${count} pixels differ in all`);
  return { count, lines };
}
