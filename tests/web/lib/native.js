// The native programs under a private Xvfb server: started with a chosen environment, driven
// with key presses through xdotool (XTEST, as a keyboard would), captured with ImageMagick.
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts Xvfb on a display number it picks itself; resolves to { display, stop }.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const pipe = fs.mkdtempSync('/tmp/vemtrax-xvfb-');
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten',
      'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let text = '';
    let errors = '';
    server.stderr.on('data', (d) => { errors += d; });
    server.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        fs.rmSync(pipe, { recursive: true, force: true });
        resolve({ display: ':' + text.trim(), stop: () => server.kill('SIGTERM') });
      }
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${errors.trim()}`)));
    server.on('error', reject);
  });
}

class NativeProgram {
  constructor(display, program, { cwd, env = {}, preload = null, title, args = [] }) {
    this.display = display;
    this.title = title;
    const environment = Object.assign({}, process.env, {
      DISPLAY: display, LIBGL_ALWAYS_SOFTWARE: '1', SDL_AUDIODRIVER: 'dummy',
      VEMTRAX_NO_MESSAGE_BOX: '1',
    }, env);
    if (preload) environment.LD_PRELOAD = preload;
    this.output = '';
    this.child = spawn(program, args, { cwd, env: environment, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout.on('data', (d) => { this.output += d; });
    this.child.stderr.on('data', (d) => { this.output += d; });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => {
      this.exitCode = code === null ? signal : code;
      resolve(this.exitCode);
    }));
  }

  xdotool(...args) {
    return execFileSync('xdotool', args, { env: Object.assign({}, process.env,
      { DISPLAY: this.display }) }).toString().trim();
  }

  // Waits for the program's window (by its title) and gives it the keyboard.
  async waitWindow(timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      if (this.exitCode !== undefined) {
        throw new Error(`native program ended (${this.exitCode}) before its window: ${this.output}`);
      }
      let found = '';
      try {
        found = this.xdotool('search', '--name', `^${this.title}$`);
      } catch (e) {
        found = '';
      }
      if (found) {
        this.window = found.split('\n')[0];
        this.xdotool('windowfocus', '--sync', this.window);
        return;
      }
      await sleep(100);
    }
    throw new Error(`no native window "${this.title}" within ${timeoutMs} ms`);
  }

  // A key held long enough for a frame loop to see it, then let go.
  async key(name, holdMs = 120) {
    this.xdotool('keydown', name);
    await sleep(holdMs);
    this.xdotool('keyup', name);
    await sleep(60);
  }

  capture(file) {
    execFileSync('import', ['-window', this.window, `png:${file}`], {
      env: Object.assign({}, process.env, { DISPLAY: this.display }),
    });
  }

  async stop() {
    if (this.exitCode === undefined) this.child.kill('SIGTERM');
    await this.exited;
  }
}

module.exports = { startXvfb, NativeProgram, sleep };
