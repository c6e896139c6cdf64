// Debian's chromium, headless, through puppeteer-core: WebGL2 on the software rasteriser, one
// private profile per run (so IndexedDB starts empty and survives a reload within the run).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const kHooks = fs.readFileSync(path.join(__dirname, 'page_hooks.js'), 'utf8');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function launch(executablePath) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vemtrax-chromium-'));
  const args = [
    '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--ignore-gpu-blocklist', '--window-size=800,600', '--mute-audio',
    // A page in the background of a headless browser must not be slowed down.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath, headless: true, userDataDir: profile, args,
    defaultViewport: { width: 800, height: 600 },
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page with the test's hooks, its console kept (and echoed when `echo`).
async function openPage(browser, url, { clockScale = 1, echo = false, preserveDrawingBuffer = true } = {}) {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => {
    log.push(m.text());
    if (echo) console.log(`    [page] ${m.text()}`);
  });
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(
    `window.__vemtraxTestOptions = ${JSON.stringify({ preserveDrawingBuffer })};\n${kHooks}\n` +
    `window.__vemtraxTest.setClockScale(${Number(clockScale)});`);
  await page.bringToFront();
  await page.goto(url, { waitUntil: 'load', timeout: 120000 });
  return { page, log };
}

// Polls fn in the page until check(result) holds; the last result goes into the error.
async function waitFor(page, what, fn, check, timeoutMs = 60000, args = []) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await page.evaluate(fn, ...args);
    if (check(last)) return last;
    await sleep(20);
  }
  throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (last seen: ` +
                  `${JSON.stringify(last && last.cells ? Object.assign({}, last, { cells: '...' }) : last)})`);
}

// The canvas as an image { width, height, data }.
async function canvasImage(page) {
  const [width, height] = await page.evaluate(() => window.__vemtraxTest.canvasSize());
  const text = await page.evaluate(() => window.__vemtraxTest.frameBase64());
  if (!text) throw new Error('the page has no canvas to read');
  return { width, height, data: Buffer.from(text, 'base64') };
}

module.exports = { launch, openPage, waitFor, canvasImage, sleep };
