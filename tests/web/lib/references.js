// The native build's frames that the browser's must match: the same programs, the same seed, the
// same keys, under Xvfb.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { NativeProgram, sleep } = require('./native');

function scratchDir(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vemtrax-native-'));
  for (const [name, source] of Object.entries(files)) {
    if (Buffer.isBuffer(source)) fs.writeFileSync(path.join(dir, name), source);
    else fs.copyFileSync(source, path.join(dir, name));
  }
  return dir;
}

// The game's menu (before and after the selection wraps) and the first board of a one-player
// game with the figure standing on its start cell, for one seed. Files go to `out`.
async function gameFrames({ display, root, nativeBuild, seed, out }) {
  const dir = scratchDir({ 'razizo.bmp': path.join(root, 'game/data/razizo.bmp') });
  const game = new NativeProgram(display, path.join(nativeBuild, 'game/vantorix'), {
    cwd: dir, env: { VEMTRAX_RANDOM_SEED: String(seed) }, title: 'Vantorix',
  });
  const frames = {};
  try {
    await game.waitWindow();
    await sleep(800);
    frames.menu = path.join(out, 'native-menu.png');
    game.capture(frames.menu);
    await game.key('Up');
    frames.menuWrapped = path.join(out, 'native-menu-wrapped.png');
    game.capture(frames.menuWrapped);
    await game.key('Down');
    await game.key('Return');
    await sleep(4500);  // the countdown lasts at most three seconds
    frames.board = path.join(out, 'native-board.png');
    game.capture(frames.board);
    await game.key('Escape');
    await sleep(300);
    await game.key('Escape');
    await Promise.race([game.exited, sleep(5000)]);
  } finally {
    await game.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return frames;
}

// The table screen of the native game showing a given HI.DAT.
async function tableFrame({ display, root, nativeBuild, hiDat, out }) {
  const dir = scratchDir({ 'razizo.bmp': path.join(root, 'game/data/razizo.bmp'), 'HI.DAT': hiDat });
  const game = new NativeProgram(display, path.join(nativeBuild, 'game/vantorix'), {
    cwd: dir, title: 'Vantorix',
  });
  const file = path.join(out, 'native-table.png');
  try {
    await game.waitWindow();
    await sleep(500);
    await game.key('Down');
    await game.key('Down');
    await game.key('Return');
    await sleep(600);
    game.capture(file);
    await game.key('Escape');
    await sleep(300);
    await game.key('Escape');
    await Promise.race([game.exited, sleep(5000)]);
  } finally {
    await game.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return file;
}

// scene3d's first frame on a stopped clock (tests/web/frozen_clock.c, preloaded), so that the
// light stands where the scene starts it.
async function scene3dFrame({ display, root, nativeBuild, out }) {
  const shim = path.join(out, 'frozen_clock.so');
  execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', shim,
    path.join(root, 'tests/web/frozen_clock.c'), '-ldl']);
  const dir = scratchDir({ 'house.x': path.join(root, 'examples/scene3d/house.x') });
  const scene = new NativeProgram(display, path.join(nativeBuild, 'examples/scene3d/scene3d_example'),
    { cwd: dir, preload: shim, title: 'Vemtrax 3D scene' });
  const file = path.join(out, 'native-scene3d.png');
  try {
    await scene.waitWindow();
    await sleep(1500);
    scene.capture(file);
    await scene.key('Escape');
    await Promise.race([scene.exited, sleep(5000)]);
  } finally {
    await scene.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return file;
}

module.exports = { gameFrames, tableFrame, scene3dFrame };
