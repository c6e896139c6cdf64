// Runs in the page before any of its scripts (puppeteer's evaluateOnNewDocument). It leaves the
// program alone and gives the test three things:
// - a clock it can slow down or stop: performance.now, which the program's clock reads, runs at
//   `scale` times real time from wherever it was when the scale last changed;
// - a canvas it can read at any moment: WebGL contexts keep their drawing buffer after a frame
//   is shown, so the last presented frame stays readable between the program's yields (unless
//   window.__vemtraxTestOptions.preserveDrawingBuffer is false: for measuring, as pages run);
// - readers of the canvas: whole frames, and the game's screens, cells and figures.
(() => {
  const realNow = performance.now.bind(performance);
  let scale = 1;
  let realBase = realNow();
  let virtualBase = realBase;
  const virtualNow = () => virtualBase + (realNow() - realBase) * scale;
  performance.now = virtualNow;

  const options = window.__vemtraxTestOptions || {};
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    if (options.preserveDrawingBuffer === false) return getContext.call(this, type, attributes);
    if (type === 'webgl' || type === 'webgl2' || type === 'experimental-webgl') {
      attributes = Object.assign({}, attributes || {}, { preserveDrawingBuffer: true });
    }
    return getContext.call(this, type, attributes);
  };

  // Frames presented: the program copies each finished frame into the canvas with one blit to
  // the default framebuffer.
  let presents = 0;
  for (const api of [window.WebGL2RenderingContext]) {
    if (!api) continue;
    const blit = api.prototype.blitFramebuffer;
    api.prototype.blitFramebuffer = function (...args) {
      if (this.getParameter(this.DRAW_FRAMEBUFFER_BINDING) === null) ++presents;
      return blit.apply(this, args);
    };
  }

  let scratch = null;
  // A rectangle of the canvas (the whole of it by default) as RGBA bytes, or null before the
  // canvas has a size. Only the rectangle is copied out of the drawing buffer.
  function pixels(x = 0, y = 0, w, h) {
    const canvas = document.getElementById('canvas');
    if (!canvas || canvas.width === 0) return null;
    w = w || canvas.width;
    h = h || canvas.height;
    if (!scratch) scratch = document.createElement('canvas');
    if (scratch.width !== w || scratch.height !== h) {
      scratch.width = w;
      scratch.height = h;
    }
    const ctx = scratch.getContext('2d', { willReadFrequently: true });
    ctx.clearRect(0, 0, w, h);
    ctx.drawImage(canvas, x, y, w, h, 0, 0, w, h);
    return ctx.getImageData(0, 0, w, h).data;
  }

  const at = (p, w, x, y) => {
    const i = (y * w + x) * 4;
    return [p[i], p[i + 1], p[i + 2]];
  };
  const same = (a, b, tol = 8) => Math.abs(a[0] - b[0]) <= tol && Math.abs(a[1] - b[1]) <= tol &&
      Math.abs(a[2] - b[2]) <= tol;
  const kOrangeBar = [250, 128, 12];
  const kPlayGreen = [0, 117, 0];
  const kMenuRed = [255, 0, 0];
  const kTitleGreen = [0, 255, 0];

  function anyPixel(p, w, x0, y0, x1, y1, colour) {
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) {
        if (same(at(p, w, x, y), colour)) return true;
      }
    }
    return false;
  }

  // The screen the game shows, told apart as the native replays do.
  function screen(p, w) {
    if (same(at(p, w, 320, 2), kOrangeBar)) return 'board';
    if (same(at(p, w, 2, 2), kPlayGreen)) return 'names';
    if (anyPixel(p, w, 280, 68, 360, 86, kTitleGreen)) return 'table';
    return 'menu';
  }

  function menuSelection(p, w) {
    for (let item = 0; item < 4; ++item) {
      const y = 200 + 20 * item;
      if (anyPixel(p, w, 240, y, 400, y + 16, kMenuRed)) return item;
    }
    return -1;
  }

  // A board cell by its colours: the target is a yellow diamond, the hazard a red mine, figure 1
  // a blue face; anything else is background.
  function classifyCell(p, w, cx, cy) {
    let yellow = 0, red = 0, blue = 0;
    for (let y = 0; y < 16; ++y) {
      for (let x = 0; x < 16; ++x) {
        const [r, g, b] = at(p, w, cx * 16 + x, cy * 16 + 16 + y);
        if (r > 200 && g > 150 && b < 110) ++yellow;
        else if (r > 180 && g < 90 && b < 90) ++red;
        else if (b > 150 && r < 110) ++blue;
      }
    }
    if (blue > 40) return 'figure';
    if (red > 12) return 'hazard';
    if (yellow > 30) return 'target';
    return 'background';
  }

  function readGame() {
    const p = pixels();
    if (!p) return null;
    const w = document.getElementById('canvas').width;
    const state = { screen: screen(p, w), selection: -1, figure: null, cells: null };
    if (state.screen === 'menu') state.selection = menuSelection(p, w);
    if (state.screen === 'board') {
      state.cells = [];
      for (let y = 0; y < 29; ++y) {
        let row = '';
        for (let x = 0; x < 40; ++x) {
          const kind = classifyCell(p, w, x, y);
          if (kind === 'figure') state.figure = { x, y };
          row += { figure: '@', hazard: 'X', target: 'o', background: '.' }[kind];
        }
        state.cells.push(row);
      }
    }
    return state;
  }

  // The column of the figure in one board row, or -1; reads only that row of cells.
  function figureColumn(row) {
    const canvas = document.getElementById('canvas');
    if (!canvas || canvas.width === 0) return -1;
    const p = pixels(0, 16 * row + 16, canvas.width, 16);
    for (let cx = 0; cx < 40; ++cx) {
      let blue = 0;
      for (let y = 0; y < 16; ++y) {
        for (let x = 0; x < 16; ++x) {
          const i = (y * canvas.width + cx * 16 + x) * 4;
          if (p[i + 2] > 150 && p[i] < 110) ++blue;
        }
      }
      if (blue > 40) return cx;
    }
    return -1;
  }

  // Samples [real time, the figure's column in a row, frames presented] every `everyMs` until
  // stopped.
  let sampling = null;
  function startSampling(row, everyMs) {
    sampling = { row, samples: [], stop: false };
    const s = sampling;
    const tick = () => {
      if (s.stop) return;
      s.samples.push([realNow(), figureColumn(s.row), presents]);
      setTimeout(tick, everyMs);
    };
    tick();
  }
  function stopSampling() {
    if (!sampling) return [];
    sampling.stop = true;
    return sampling.samples;
  }

  // Real milliseconds from navigation until the canvas first shows anything but black, or -1.
  // The canvas is looked at scaled down, which is cheap enough to do every few milliseconds
  // while the page loads.
  let firstFrameMs = -1;
  const thumb = document.createElement('canvas');
  thumb.width = 80;
  thumb.height = 60;
  (function watchFirstFrame() {
    const canvas = document.getElementById('canvas');
    if (canvas && canvas.width > 0) {
      const ctx = thumb.getContext('2d', { willReadFrequently: true });
      ctx.clearRect(0, 0, 80, 60);
      ctx.drawImage(canvas, 0, 0, 80, 60);
      const p = ctx.getImageData(0, 0, 80, 60).data;
      for (let i = 0; i < p.length; i += 4) {
        if (p[i] > 0 || p[i + 1] > 0 || p[i + 2] > 0) {
          firstFrameMs = realNow();
          return;
        }
      }
    }
    setTimeout(watchFirstFrame, 5);
  })();

  window.__vemtraxTest = {
    realNow,
    setClockScale(s) {
      virtualBase = virtualNow();
      realBase = realNow();
      scale = s;
    },
    frameBase64() {
      const p = pixels();
      if (!p) return null;
      let text = '';
      for (let i = 0; i < p.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, p.subarray(i, i + 0x8000));
      }
      return btoa(text);
    },
    canvasSize() {
      const canvas = document.getElementById('canvas');
      return canvas ? [canvas.width, canvas.height] : [0, 0];
    },
    readGame,
    presents: () => presents,
    startSampling,
    stopSampling,
    firstFrameMs: () => firstFrameMs,
  };
})();
