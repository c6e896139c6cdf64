// Measurements for the record (they assert nothing): the sprite scene of the peer benchmark in
// the browser against the native program in the same run.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { NativeProgram, sleep } = require('./native');
const { openPage } = require('./browser');

const kArgs = ['sprites', '2000', '4', '1'];

function fpsOf(text) {
  const m = /fps ([0-9.]+)/.exec(text);
  return m ? Number(m[1]) : null;
}

async function nativeSprites(display, program) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vemtrax-bench-'));
  const bench = new NativeProgram(display, program, { cwd: dir, args: kArgs, title: '' });
  await Promise.race([bench.exited, sleep(60000)]);
  await bench.stop();
  fs.rmSync(dir, { recursive: true, force: true });
  return fpsOf(bench.output);
}

async function webSprites(browser, url) {
  // As pages run: the canvas not kept for reading.
  const { page, log } = await openPage(browser, `${url}?args=${kArgs.join('+')}`,
                                       { preserveDrawingBuffer: false });
  const end = Date.now() + 90000;
  let fps = null;
  while (Date.now() < end && fps === null) {
    fps = fpsOf(log.join('\n'));
    await sleep(200);
  }
  await page.close();
  return fps;
}

// "sprites: ..." lines, or a line saying what is missing. The two take turns for `rounds` rounds
// and the best of each counts: the machine is shared, and the best round is the one least
// disturbed by others.
async function sprites({ display, browser, url, webPage, nativeProgram, rounds = 2 }) {
  if (!fs.existsSync(webPage)) return [`sprites: no web build of the benchmark (${webPage})`];
  if (!fs.existsSync(nativeProgram)) return [`sprites: no native benchmark (${nativeProgram})`];
  let native = null;
  let web = null;
  for (let round = 0; round < rounds; ++round) {
    native = Math.max(native || 0, (await nativeSprites(display, nativeProgram)) || 0) || null;
    web = Math.max(web || 0, (await webSprites(browser, url)) || 0) || null;
  }
  const lines = [`sprites (${kArgs.join(' ')}, best of ${rounds}): native ${native} fps, ` +
                 `browser ${web} fps`];
  if (native && web) lines.push(`sprites: browser / native = ${(web / native).toFixed(2)}`);
  return lines;
}

module.exports = { sprites, kArgs };
