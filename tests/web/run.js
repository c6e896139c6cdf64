// The browser test of the web build (make test-web): the game and scene3d pages in Debian's
// chromium, headless, against the native programs' frames made in the same run under Xvfb.
//   node tests/web/run.js [--web build-web] [--native build] [--seed N] [--chromium PATH]
//                         [--only game|scene3d]
// Screenshots and the native frames go to <web>/test-web/. Exits non-zero on the first failure.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./lib/server');
const { startXvfb } = require('./lib/native');
const references = require('./lib/references');
const { launch, openPage, waitFor, canvasImage, sleep } = require('./lib/browser');
const { GameCheck } = require('./lib/game');
const images = require('./lib/images');
const measure = require('./lib/measure');

const root = path.resolve(__dirname, '../..');

function options() {
  const o = { web: 'build-web', native: 'build', seed: 4242, chromium: '/usr/bin/chromium',
              only: '' };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in o) || argv[i + 1] === undefined) throw new Error(`unknown option ${argv[i]}`);
    o[name] = argv[i + 1];
  }
  o.web = path.resolve(root, o.web);
  o.native = path.resolve(root, o.native);
  o.out = path.join(o.web, 'test-web');
  return o;
}

function need(file, what) {
  if (!fs.existsSync(file)) throw new Error(`${what} is missing: ${file}`);
}

const results = [];
let passes = 0;
let failures = 0;
async function check(name, body) {
  const start = Date.now();
  try {
    await body();
    ++passes;
    console.log(`PASS ${name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failures;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}

// The download of a page's program: each file's size and its size gzipped.
function downloadSize(dir, base) {
  const rows = [];
  for (const ext of ['.wasm', '.data', '.js']) {
    const file = path.join(dir, base + ext);
    if (!fs.existsSync(file)) continue;
    const bytes = fs.readFileSync(file);
    rows.push({ file: path.relative(root, file), bytes: bytes.length,
                gzip: zlib.gzipSync(bytes, { level: 9 }).length });
  }
  return rows;
}

async function main() {
  const o = options();
  // A fresh folder: no picture of an earlier run is taken for this one's.
  fs.rmSync(o.out, { recursive: true, force: true });
  fs.mkdirSync(o.out, { recursive: true });
  const gamePage = path.join(o.web, 'game/vantorix.html');
  const scenePage = path.join(o.web, 'examples/scene3d/scene3d.html');
  need(gamePage, 'the game page (make web)');
  need(scenePage, 'the scene3d page (make web)');
  need(path.join(o.native, 'game/vantorix'), 'the native game (make build)');
  need(path.join(o.native, 'examples/scene3d/scene3d_example'), 'the native scene3d (make build)');

  // Native frames first, one program at a time, then the browser: two cores.
  const xvfb = await startXvfb();
  let native;
  let nativeScene;
  try {
    if (o.only !== 'scene3d') {
      native = await references.gameFrames({ display: xvfb.display, root, nativeBuild: o.native,
                                             seed: o.seed, out: o.out });
    }
    if (o.only !== 'game') {
      nativeScene = await references.scene3dFrame({ display: xvfb.display, root,
                                                    nativeBuild: o.native, out: o.out });
    }
  } catch (e) {
    xvfb.stop();
    throw e;
  }

  const server = await serve(o.web);
  const chromium = await launch(o.chromium);
  try {
    if (o.only !== 'scene3d') {
      const game = new GameCheck({ browser: chromium.browser, url: server.url, seed: o.seed,
                                   out: o.out, native, results });
      await check('game: menu shows and its selection wraps', async () => {
        await game.openMenu('first start');
        await game.menuWraps();
      });
      await check('game: first board matches native; one cell per tick; Escape to menu', () =>
        game.boardAndPace());
      let hiDat = null;
      await check('game: a whole game into the name entry and HI.DAT', async () => {
        await game.playToNameEntry();
        hiDat = await game.hiDat();
        if (!hiDat) throw new Error('no HI.DAT in the game\'s working directory after the game');
        if (!hiDat.includes(Buffer.from('chromium\0'))) {
          throw new Error(`HI.DAT does not hold the name typed: ${JSON.stringify(hiDat.toString('latin1'))}`);
        }
      });
      let nativeTable = null;
      if (hiDat) {
        nativeTable = await references.tableFrame({ display: xvfb.display, root,
                                                    nativeBuild: o.native, hiDat, out: o.out });
      }
      await check('game: the table shows the new entry', async () => {
        if (!nativeTable) throw new Error('no table to compare (the game before failed)');
        const table = await game.showTable('web-table.png');
        game.matchNative('table', table, nativeTable, { ink: true });
      });
      await check('game: after a reload the entry is still in the table (IndexedDB)', async () => {
        if (!nativeTable) throw new Error('no table to compare (the game before failed)');
        await game.page.close();
        await game.openMenu('after a reload');
        const table = await game.showTable('web-table-reloaded.png');
        game.matchNative('table after reload', table, nativeTable, { ink: true });
        await game.page.close();
      });
    }

    if (o.only !== 'game') {
      await check('scene3d: first frame matches native', async () => {
        // The clock stands still from the start, as the native reference's does.
        const { page, log } = await openPage(chromium.browser,
          `${server.url}/examples/scene3d/scene3d.html`, { clockScale: 0 });
        await waitFor(page, 'a scene3d frame', () => window.__vemtraxTest.firstFrameMs(),
                      (t) => t > 0, 120000).catch((e) => {
          throw new Error(`${e.message}; the page said: ${log.slice(-8).join(' | ')}`);
        });
        await sleep(1500);
        const image = await canvasImage(page);
        images.writePng(image, path.join(o.out, 'web-scene3d.png'));
        // Two rasterisers (llvmpipe natively, SwiftShader in the browser) differ along edges
        // and in filtered texels; the picture as a whole must agree.
        images.matchNative(results, o.out, 'scene3d', image, nativeScene,
                           { channel: 48, maxFraction: 0.01 });
        if (log.some((l) => l.startsWith('page error'))) throw new Error(log.join('\n'));
        await page.close();
      });
    }

    // Measurements only: a missing or failing benchmark is reported, not failed.
    try {
      results.push(...await measure.sprites({
        display: xvfb.display, browser: chromium.browser,
        url: `${server.url}/bench/bench_vemtrax_scene.html`,
        webPage: path.join(o.web, 'bench/bench_vemtrax_scene.html'),
        nativeProgram: path.join(root, 'build-bench/bench/bench_vemtrax_scene'),
      }));
    } catch (e) {
      results.push(`sprites: not measured: ${e.message}`);
    }
  } finally {
    await chromium.close();
    server.close();
    xvfb.stop();
  }

  for (const row of downloadSize(path.join(o.web, 'game'), 'vantorix')) {
    results.push(`download ${row.file}: ${row.bytes} bytes, ${row.gzip} gzipped`);
  }
  console.log('\nmeasured:');
  for (const r of results) console.log(`  ${r}`);
  fs.writeFileSync(path.join(o.out, 'measured.txt'), results.join('\n') + '\n');
  console.log(`\nscreenshots and native frames: ${path.relative(root, o.out)}/`);
  console.log(`${passes} passed, ${failures} failed`);
  process.exitCode = failures === 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(`test-web: ${e.message}`);
  process.exit(1);
});
