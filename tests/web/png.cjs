// Reads PNG files into RGBA pixels, with nothing but Node's zlib: the 8-bit
// paletted ones that `skyloom --headless --screenshot` writes, and the 8-bit
// RGB and RGBA ones of the browser's screenshots.
'use strict';
const zlib = require('node:zlib');

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// colourTypes: the kinds of PNG accepted (3 paletted, 2 RGB, 6 RGBA).
function readPng(buffer, colourTypes = [2, 3, 6]) {
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  if (!buffer.subarray(0, 8).equals(signature)) throw new Error('not a PNG file');
  let width = 0;
  let height = 0;
  let type = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const chunk = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (chunk === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || !colourTypes.includes(type) || body[12] !== 0) {
        throw new Error(`expected an 8-bit, non-interlaced PNG of colour type ${colourTypes.join(' or ')}`);
      }
    } else if (chunk === 'PLTE') {
      palette = body;
    } else if (chunk === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  if (type === 3 && !palette) throw new Error('PNG without a palette');
  const channels = {2: 3, 3: 1, 6: 4}[type];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const bytes = Buffer.alloc(stride * height);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = bytes.subarray(y * stride, (y + 1) * stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      if (predictor === undefined) throw new Error(`unknown PNG filter ${filter}`);
      out[x] = (line[x] + predictor) & 255;
    }
    previous = out;
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) {
      const p = bytes[i] * 3;
      rgba[i * 4] = palette[p];
      rgba[i * 4 + 1] = palette[p + 1];
      rgba[i * 4 + 2] = palette[p + 2];
      rgba[i * 4 + 3] = 255;
    } else {
      rgba[i * 4] = bytes[i * channels];
      rgba[i * 4 + 1] = bytes[i * channels + 1];
      rgba[i * 4 + 2] = bytes[i * channels + 2];
      rgba[i * 4 + 3] = channels === 4 ? bytes[i * channels + 3] : 255;
    }
  }
  // A paletted picture keeps its colour indices too, as the program drew them.
  return type === 3 ? {width, height, rgba, indices: bytes} : {width, height, rgba};
}

const readPalettedPng = (buffer) => readPng(buffer, [3]);

module.exports = {readPng, readPalettedPng};
