// Reads the PNG pictures zirks-sim writes (8-bit greyscale, RGB, RGBA or palette, not
// interlaced) into 8-bit RGBA pixels, with zlib from node's own library.
import { inflateSync } from 'node:zlib';

const Signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const Channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

export function decodePng(bytes, name = 'PNG') {
  const fail = (why) => {
    throw new Error(`${name}: ${why}`);
  };
  if (bytes.length < 8 || !bytes.subarray(0, 8).equals(Signature)) fail('not a PNG file');
  let offset = 8;
  let header = null;
  let palette = null;
  let transparency = null;
  const data = [];
  let ended = false;
  while (!ended) {
    if (offset + 12 > bytes.length) fail('ends inside a chunk');
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (body.length !== length) fail(`chunk ${type} is cut short`);
    offset += 12 + length;
    switch (type) {
      case 'IHDR':
        header = {
          width: body.readUInt32BE(0),
          height: body.readUInt32BE(4),
          depth: body[8],
          colourType: body[9],
          interlace: body[12],
        };
        break;
      case 'PLTE':
        palette = body;
        break;
      case 'tRNS':
        transparency = body;
        break;
      case 'IDAT':
        data.push(body);
        break;
      case 'IEND':
        ended = true;
        break;
      default:
        break;
    }
  }
  if (!header) fail('has no IHDR chunk');
  const { width, height, depth, colourType, interlace } = header;
  const channels = Channels[colourType];
  if (depth !== 8 || !channels) fail(`depth ${depth}, colour type ${colourType} is not read here`);
  if (interlace !== 0) fail('interlaced pictures are not read here');
  if (colourType === 3 && !palette) fail('has no palette');

  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length !== height * (stride + 1)) fail('pixel data has the wrong length');
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = above ? above[i] : 0;
      const c = above && i >= channels ? above[i - channels] : 0;
      let value;
      switch (filter) {
        case 0: value = line[i]; break;
        case 1: value = line[i] + a; break;
        case 2: value = line[i] + b; break;
        case 3: value = line[i] + ((a + b) >> 1); break;
        case 4: value = line[i] + paeth(a, b, c); break;
        default: fail(`row ${y} has filter ${filter}`);
      }
      out[i] = value & 0xff;
    }
  }

  const rgba = new Uint8Array(width * height * 4);
  for (let p = 0; p < width * height; ++p) {
    const s = p * channels;
    let r, g, b, alpha = 255;
    switch (colourType) {
      case 0: r = g = b = rows[s]; break;
      case 4: r = g = b = rows[s]; alpha = rows[s + 1]; break;
      case 2: [r, g, b] = [rows[s], rows[s + 1], rows[s + 2]]; break;
      case 6: [r, g, b, alpha] = [rows[s], rows[s + 1], rows[s + 2], rows[s + 3]]; break;
      default: {
        const index = rows[s];
        if (index * 3 + 2 >= palette.length) fail(`pixel ${p} names colour ${index}, past the palette`);
        [r, g, b] = [palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]];
        if (transparency && index < transparency.length) alpha = transparency[index];
      }
    }
    rgba.set([r, g, b, alpha], p * 4);
  }
  return { width, height, rgba };
}
