// The game in the browser, driven with real key events: the menu, the figure's pace, Escape, a
// whole game into the name entry and the table, and the table again after a reload.
'use strict';
const path = require('path');
const { openPage, waitFor, canvasImage, sleep } = require('./browser');
const images = require('./images');

const read = () => window.__vemtraxTest.readGame();

// Holds a key long enough for the game's next frame to see it go down, then lets it go (a key that
// goes down and up between two frames is never hit).
async function press(page, key, holdMs = 150) {
  await page.keyboard.down(key);
  await sleep(holdMs);
  await page.keyboard.up(key);
}

const kDirections = [
  { key: 'ArrowUp', dx: 0, dy: -1 }, { key: 'ArrowDown', dx: 0, dy: 1 },
  { key: 'ArrowLeft', dx: -1, dy: 0 }, { key: 'ArrowRight', dx: 1, dy: 0 },
];

// The direction of the first step on a shortest way over background cells from the figure to a
// cell marked `goal`, which the figure then runs into; -1 when there is none.
function planStep(cells, from, goal) {
  const first = new Map([[`${from.x},${from.y}`, -1]]);
  const open = [from];
  while (open.length > 0) {
    const { x, y } = open.shift();
    const step = first.get(`${x},${y}`);
    for (let d = 0; d < 4; ++d) {
      const nx = x + kDirections[d].dx;
      const ny = y + kDirections[d].dy;
      if (nx < 0 || nx >= 40 || ny < 0 || ny >= 29) continue;
      const cell = cells[ny][nx];
      const s = step === -1 ? d : step;
      if (cell === goal) return s;
      if ((cell !== '.' && cell !== '@') || first.has(`${nx},${ny}`)) continue;
      first.set(`${nx},${ny}`, s);
      open.push({ x: nx, y: ny });
    }
  }
  return -1;
}

class GameCheck {
  constructor({ browser, url, seed, out, native, results }) {
    Object.assign(this, { browser, url, seed, out, native, results });
    this.pageUrl = `${url}/game/vantorix.html?env.VEMTRAX_RANDOM_SEED=${seed}`;
  }

  async save(name) {
    const image = await canvasImage(this.page);
    images.writePng(image, path.join(this.out, name));
    return image;
  }

  matchNative(what, web, nativeFile, options) {
    images.matchNative(this.results, this.out, what, web, nativeFile, options);
  }

  async waitScreen(screen, what, timeoutMs = 60000, extra = () => true) {
    try {
      return await waitFor(this.page, what, read, (s) => s && s.screen === screen && extra(s),
                           timeoutMs);
    } catch (e) {
      const status = await this.page.evaluate(() => {
        const line = document.getElementById('status');
        return line ? line.textContent : '';
      }).catch(() => '');
      throw new Error(`${e.message}; page status "${status}"; the page said: ` +
                      `${this.log.slice(-8).join(' | ')}`);
    }
  }

  async openMenu(what) {
    ({ page: this.page, log: this.log } = await openPage(this.browser, this.pageUrl));
    const state = await this.waitScreen('menu', `the menu (${what})`, 120000, (s) => s.selection === 0);
    await this.page.mouse.click(400, 300);  // the page has the keyboard
    return state;
  }

  async menuWraps() {
    const page = this.page;
    this.results.push(`first frame ${Math.round(await page.evaluate(() =>
      window.__vemtraxTest.firstFrameMs()))} ms after navigation`);
    this.matchNative('menu', await this.save('web-menu.png'), this.native.menu);
    await press(page, 'ArrowUp');
    await this.waitScreen('menu', 'Up on the first item to select Exit', 10000, (s) => s.selection === 3);
    this.matchNative('menu with Exit selected', await this.save('web-menu-wrapped.png'),
                     this.native.menuWrapped);
    await press(page, 'ArrowDown');
    await this.waitScreen('menu', 'Down on Exit to select Single Player', 10000, (s) => s.selection === 0);
  }

  // One-player game: the first board against the native one, then the figure's pace to the
  // right along row 14, which never holds a target; Escape goes back to the menu.
  async boardAndPace() {
    const page = this.page;
    await press(page, 'Enter');
    await this.waitScreen('board', 'the figure on its start cell after the countdown', 30000,
                          (s) => s.figure && s.figure.x === 20 && s.figure.y === 14);
    await sleep(300);
    this.matchNative('first board', await this.save('web-board.png'), this.native.board);
    await page.evaluate(() => window.__vemtraxTest.startSampling(14, 40));
    await press(page, 'ArrowRight');
    await sleep(1500);
    const samples = await page.evaluate(() => window.__vemtraxTest.stopSampling());
    this.checkCellPerFrame(samples);
    // The pace, with nothing else reading the canvas: frames presented in two seconds of play.
    const before = await page.evaluate(() => [window.__vemtraxTest.realNow(),
                                              window.__vemtraxTest.presents()]);
    await sleep(2000);
    const after = await page.evaluate(() => [window.__vemtraxTest.realNow(),
                                             window.__vemtraxTest.presents()]);
    this.checkPace((after[1] - before[1]) / ((after[0] - before[0]) / 1000));
    await press(page, 'Escape');
    await this.waitScreen('menu', 'the menu after Escape during play', 10000, (s) => s.selection === 0);
  }

  // Samples of [time, the figure's column in row 14, frames presented] while it runs right from
  // column 20: on the way to the wall its column grows by exactly the frames presented between
  // two samples, one cell per tick.
  checkCellPerFrame(samples) {
    const seen = samples.filter(([, x]) => x >= 0);
    const path = seen.map(([, x, n]) => `${x}@${n}`).join(' ');
    const run = [];
    for (const sample of seen) {
      const x = sample[1];
      if (x < 21 || x > 38) {
        if (run.length > 0) break;
        continue;
      }
      if (run.length > 0 && x < run[run.length - 1][1]) break;
      run.push(sample);
    }
    if (run.length < 3) {
      throw new Error(`too few samples of the figure on its way right (column@frame: ${path})`);
    }
    for (let i = 1; i < run.length; ++i) {
      const cells = run[i][1] - run[i - 1][1];
      const frames = run[i][2] - run[i - 1][2];
      if (cells !== frames) {
        throw new Error(`the figure moved ${cells} cells in ${frames} frames (column@frame: ${path})`);
      }
    }
    this.results.push(`one cell per tick: ${run.length} samples from column ${run[0][1]} to ` +
                      `${run[run.length - 1][1]}`);
  }

  checkPace(ticksPerSecond) {
    this.results.push(`pace: ${ticksPerSecond.toFixed(1)} ticks per second in play`);
    // The game holds at most 30 ticks per second; a slow machine may play slower.
    if (ticksPerSecond > 31.5) {
      throw new Error(`the game ran at ${ticksPerSecond.toFixed(1)} ticks per second, above 30`);
    }
    if (ticksPerSecond < 10) {
      throw new Error(`the game ran at only ${ticksPerSecond.toFixed(1)} ticks per second`);
    }
    this.pace = ticksPerSecond;
  }

  // A whole game: on every board the figure is steered into a target and then into the hazard it
  // left, until the lives are gone. The game's clock runs at a quarter of real time while the
  // figure moves, so each decision lands before the next tick.
  async playToNameEntry() {
    const page = this.page;
    await press(page, 'Enter');
    const held = new Map();
    const end = Date.now() + 240000;
    let scale = 1;
    let boards = 0;
    let lastFigure = null;
    let heading = null;
    for (;;) {
      if (Date.now() > end) throw new Error('the game did not reach the name entry in 240 s');
      const state = await page.evaluate(read);
      if (state.screen === 'names') break;
      const wanted = state.screen === 'board' && state.figure ? 0.25 : 1;
      if (wanted !== scale) {
        scale = wanted;
        await page.evaluate((s) => window.__vemtraxTest.setClockScale(s), scale);
        if (scale !== 1) ++boards;
      }
      if (state.screen !== 'board' || !state.figure) {
        lastFigure = null;
        heading = null;
        await sleep(20);
        continue;
      }
      const f = state.figure;
      if (lastFigure && (lastFigure.x !== f.x || lastFigure.y !== f.y)) {
        heading = { dx: Math.sign(f.x - lastFigure.x), dy: Math.sign(f.y - lastFigure.y) };
      }
      lastFigure = f;
      const goal = state.cells.some((row) => row.includes('X')) ? 'X' : 'o';
      if (goal === 'X' && !this.pictured) {
        // The page as Chromium shows it, for the README: a board with a target hit.
        this.pictured = true;
        await page.screenshot({ path: path.join(this.out, 'chromium-game.png') });
      }
      const d = planStep(state.cells, f, goal);
      const now = Date.now();
      for (const [key, until] of held) {
        if (now >= until) {
          await page.keyboard.up(key);
          held.delete(key);
        }
      }
      if (d >= 0) {
        const dir = kDirections[d];
        const onCourse = heading && heading.dx === dir.dx && heading.dy === dir.dy;
        if (!onCourse && !held.has(dir.key)) {
          await page.keyboard.down(dir.key);
          held.set(dir.key, now + 250);
          heading = { dx: dir.dx, dy: dir.dy };
        }
      }
      await sleep(15);
    }
    for (const key of held.keys()) await page.keyboard.up(key);
    await page.evaluate(() => window.__vemtraxTest.setClockScale(1));
    this.results.push(`whole game: ${boards} boards played into the name entry`);
    await sleep(300);
    await this.save('web-name-entry.png');
    await page.keyboard.type('chromium', { delay: 120 });
    await sleep(300);
    await this.save('web-name-typed.png');
    await press(page, 'Enter');
    await this.waitScreen('menu', 'the menu after the name entry', 20000);
  }

  // HI.DAT as the page's file system holds it (the game's working directory), or null.
  async hiDat() {
    const bytes = await this.page.evaluate(() => {
      try {
        return Array.from(FS.readFile('HI.DAT'));
      } catch (e) {
        return null;
      }
    });
    return bytes ? Buffer.from(bytes) : null;
  }

  async showTable(name) {
    const page = this.page;
    await this.waitScreen('menu', 'the menu', 20000, (s) => s.selection === 0);
    await press(page, 'ArrowDown');
    await press(page, 'ArrowDown');
    await this.waitScreen('menu', 'Highscores selected', 10000, (s) => s.selection === 2);
    await press(page, 'Enter');
    await this.waitScreen('table', 'the table screen', 10000);
    await sleep(300);
    const image = await this.save(name);
    await press(page, 'Escape');
    await this.waitScreen('menu', 'the menu after the table', 10000);
    await press(page, 'ArrowUp');
    await press(page, 'ArrowUp');
    return image;
  }
}

module.exports = { GameCheck, planStep };
