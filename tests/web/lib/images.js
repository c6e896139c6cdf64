// Frames as RGBA bytes: read from and written to PNG through ImageMagick, and compared.
'use strict';
const { execFileSync } = require('child_process');
const path = require('path');

// { width, height, data } from a PNG file.
function readPng(file) {
  const size = execFileSync('identify', ['-format', '%w %h', file]).toString().trim().split(' ');
  const data = execFileSync('convert', [file, '-depth', '8', 'rgba:-'], {
    maxBuffer: 64 << 20,
  });
  return { width: Number(size[0]), height: Number(size[1]), data };
}

function writePng(image, file) {
  execFileSync('convert', ['-size', `${image.width}x${image.height}`, '-depth', '8', 'rgba:-',
    file], { input: image.data, maxBuffer: 64 << 20 });
}

// Pixels whose colours differ by more than `channel` in some channel. With `ink`, each pixel is
// first reduced to "drawn" (not black) or not, for screens whose colours change every frame.
function compare(a, b, { channel = 24, ink = false } = {}) {
  if (a.width !== b.width || a.height !== b.height) {
    return { differing: a.width * a.height, total: a.width * a.height,
             note: `sizes differ: ${a.width}x${a.height} against ${b.width}x${b.height}` };
  }
  let differing = 0;
  const dark = (d, i) => d[i] < 40 && d[i + 1] < 40 && d[i + 2] < 40;
  for (let i = 0; i < a.data.length; i += 4) {
    if (ink) {
      if (dark(a.data, i) !== dark(b.data, i)) ++differing;
      continue;
    }
    if (Math.abs(a.data[i] - b.data[i]) > channel ||
        Math.abs(a.data[i + 1] - b.data[i + 1]) > channel ||
        Math.abs(a.data[i + 2] - b.data[i + 2]) > channel) {
      ++differing;
    }
  }
  return { differing, total: a.width * a.height };
}

// An image that shows where two frames differ (red) over the first one, dimmed.
function diffImage(a, b, channel = 24) {
  const out = Buffer.alloc(a.data.length);
  for (let i = 0; i < a.data.length; i += 4) {
    const d = Math.abs(a.data[i] - b.data[i]) > channel ||
        Math.abs(a.data[i + 1] - b.data[i + 1]) > channel ||
        Math.abs(a.data[i + 2] - b.data[i + 2]) > channel;
    out[i] = d ? 255 : a.data[i] >> 2;
    out[i + 1] = d ? 0 : a.data[i + 1] >> 2;
    out[i + 2] = d ? 0 : a.data[i + 2] >> 2;
    out[i + 3] = 255;
  }
  return { width: a.width, height: a.height, data: out };
}

// The browser's frame against the native one: at most maxFraction of the pixels may differ
// (by more than `channel`); the count goes to `results`, and a failure leaves a picture of where
// the frames differ in `out`. The default, 123 pixels of 640 x 480, lets no target or letter
// move (a target in another cell changes some 240): the game's frames come out the same on both
// (the same sheet and fonts, drawn unfiltered).
function matchNative(results, out, what, web, nativeFile,
                     { channel = 24, maxFraction = 0.0004, ink = false } = {}) {
  const native = readPng(nativeFile);
  const result = compare(web, native, { channel, ink });
  const fraction = result.differing / result.total;
  results.push(`${what}: ${result.differing} of ${result.total} pixels differ from the native ` +
               `frame${ink ? ' (drawn or not)' : ''}`);
  if (!result.note && fraction <= maxFraction) return;
  const diff = path.join(out, `diff-${what.replace(/\W+/g, '-')}.png`);
  if (!result.note) writePng(diffImage(web, native, channel), diff);
  throw new Error(`${what}: the browser's frame differs from ${nativeFile} in ` +
                  `${result.differing} pixels (${(100 * fraction).toFixed(2)} %, at most ` +
                  `${(100 * maxFraction).toFixed(2)} % allowed)` +
                  (result.note ? `: ${result.note}` : `; where: ${diff}`));
}

module.exports = { readPng, writePng, compare, diffImage, matchNative };
