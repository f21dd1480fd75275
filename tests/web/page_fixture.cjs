// What the page's tests share: Debian's headless Chromium, the site served on
// a loopback port, the native build's headless runs to compare with, and the
// page's canvas, state, trace and recorded keys.
// The environment names the site (SKYLOOM_WEB_SITE), the native build
// (SKYLOOM_NATIVE), the native sharp scaler at any size (SKYLOOM_SHARP_PICTURE)
// and the folder whose node_modules holds playwright-core (SKYLOOM_WEB_MODULES).
'use strict';
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {createRequire} = require('node:module');
const {before, after} = require('node:test');
const {readPng, readPalettedPng} = require('./png.cjs');
const {letterbox, exactShare} = require('./screen_match.cjs');
const {serveFolder} = require('./static_site.cjs');

const siteDir = process.env.SKYLOOM_WEB_SITE;
const nativeSkyloom = process.env.SKYLOOM_NATIVE;
const sharpPictureTool = process.env.SKYLOOM_SHARP_PICTURE;
if (!siteDir || !nativeSkyloom || !sharpPictureTool) {
  throw new Error('SKYLOOM_WEB_SITE, SKYLOOM_NATIVE and SKYLOOM_SHARP_PICTURE name the site, the native build and its scaler');
}
const modules = process.env.SKYLOOM_WEB_MODULES || __dirname;
const playwright = createRequire(path.join(path.resolve(modules), 'package.json'))('playwright-core');

const yellow = [0xff, 0xff, 0x55];

function findOnPath(names) {
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skyloom-web-'));
const unique = () => Math.random().toString(36).slice(2);

// The native headless run: its trace, its standard output and its pictures.
function runNative(keys, {frames, refresh, shots = [], keysFile = false} = {}) {
  const trace = path.join(scratch, `trace-${unique()}.jsonl`);
  const args = ['--headless', '--trace', trace];
  if (keysFile) {
    const file = path.join(scratch, `keys-${unique()}.keys`);
    fs.writeFileSync(file, keys);
    args.push('--keys-file', file);
  } else {
    args.push('--keys', keys);
  }
  if (frames) args.push('--frames', String(frames));
  if (refresh !== undefined) args.push('--refresh', String(refresh));
  const files = shots.map((when) => path.join(scratch, `${when}-${unique()}.png`));
  shots.forEach((when, i) => args.push('--screenshot', `${when}:${files[i]}`));
  const run = childProcess.spawnSync(nativeSkyloom, args, {encoding: 'latin1', maxBuffer: 1 << 28});
  assert.equal(run.error, undefined, `cannot run ${nativeSkyloom}`);
  return {
    status: run.status,
    stdout: run.stdout,
    stderr: run.stderr,
    trace: fs.readFileSync(trace, 'latin1'),
    pictures: files.map((file) => readPalettedPng(fs.readFileSync(file))),
  };
}

// The native sharp scaler's picture of a paletted screenshot at width x height.
function sharpPicture(emulated, width, height) {
  const run = childProcess.spawnSync(sharpPictureTool,
      [String(emulated.width), String(emulated.height), String(width), String(height)],
      {input: emulated.indices, maxBuffer: width * height * 4 + 1024});
  assert.equal(run.status, 0, String(run.stderr));
  return {width, height, rgba: run.stdout};
}

// A canvas of width x height as the page draws it: black, the sharp picture in its letterbox.
function sharpCanvas(emulated, width, height) {
  const box = letterbox(width, height);
  const picture = sharpPicture(emulated, box.width, box.height);
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 3; i < rgba.length; i += 4) rgba[i] = 255;
  for (let y = 0; y < box.height; ++y) {
    picture.rgba.copy(rgba, ((box.y + y) * width + box.x) * 4, y * box.width * 4, (y + 1) * box.width * 4);
  }
  return {width, height, rgba, picture: box};
}

// Byte for byte, and where not, the first line that differs.
function assertSameTrace(shown, expected, what = 'the traces') {
  if (shown === expected) return;
  const a = shown.split('\n');
  const b = expected.split('\n');
  const line = a.findIndex((text, i) => text !== b[i]);
  const cut = (text) => (text === undefined ? '(none)' : text.slice(0, 300));
  assert.fail(`${what} differ at line ${line + 1}:\n  page:   ${cut(a[line])}\n  native: ${cut(b[line])}`);
}

// A flight on the real clock moves as the headless one does, frame for frame;
// only the frame-rate text, which reads the clock, may differ.
const motionOnly = (trace) => trace.replace(/,"rateText":"(?:[^"\\]|\\.)*"/g, '');
function assertSameMotion(shown, expected, what = 'the flights') {
  assertSameTrace(motionOnly(shown), motionOnly(expected), what);
}

let browser;
let server;
let base;
const pageErrors = [];

before(async () => {
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  if (!executablePath) throw new Error('chromium is not on PATH (Debian package chromium)');
  browser = await playwright.chromium.launch({
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    // WebGL2 by SwiftShader, the GPU in software, as on a machine without one.
    args: ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  server = await serveFolder(siteDir);
  base = `http://127.0.0.1:${server.address().port}/`;
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(scratch, {recursive: true, force: true});
  assert.deepEqual(pageErrors, [], 'the page reported errors');
});

// A page of the site in a fresh context: a desktop by default, or a device of
// Playwright's list by name. Everything the page loads comes from its own folder.
// safeArea: the screen's safe-area insets in CSS pixels ({top, left, right, bottom}).
async function openPage(query = '', {device, contextOptions = {}, route = true, url, init, safeArea} = {}) {
  const options = device ? {...playwright.devices[device]} : {viewport: {width: 1024, height: 800}};
  const context = await browser.newContext({...options, ...contextOptions});
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  if (safeArea) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: safeArea});
  }
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  if (route) {
    await page.route('**/*', (request) => {
      if (request.request().url().startsWith(base)) return request.continue();
      pageErrors.push(`fetched from elsewhere: ${request.request().url()}`);
      return request.abort();
    });
  }
  await page.goto(url || base + query);
  return page;
}

async function waitForState(page, state, timeout = 15000) {
  await page.waitForFunction((s) => document.body.dataset.state === s, state, {timeout});
}

// The page's trace so far (a scripted run, or a flight with ?trace=1) and the
// keys recorded in the flight so far, as the key script --record writes.
const pageTrace = (page) => page.evaluate(() => window.skyloomPage.trace);
const recordedKeys = (page) => page.evaluate(() => window.skyloomPage.recordedScript);
// Waits until the recorded keys pass `test` (a function of the key script, run here): the
// page answers with them when asked, so they are asked for again until they do.
async function waitForRecorded(page, test, timeout = 30000) {
  const deadline = Date.now() + timeout;
  let script = await recordedKeys(page);
  while (!test(script)) {
    if (Date.now() >= deadline) assert.fail(`the recorded keys never passed ${test} (last ${JSON.stringify(script)})`);
    await page.waitForTimeout(20);
    script = await recordedKeys(page);
  }
  return script;
}
const traceFrames = (trace) => trace.split('\n').filter(Boolean).length;

async function waitForFrames(page, frames, timeout = 15000) {
  await page.waitForFunction((n) => window.skyloomPage.trace.split('\n').length - 1 >= n, frames, {timeout});
}

// The key script's tokens with the frames they are typed at (0: at the prompt).
function scriptKeys(script) {
  const keys = [];
  let frame = 0;
  for (const token of script.split(/\s+/).filter(Boolean)) {
    if (token.startsWith('@')) frame = Number(token.slice(1));
    else keys.push({frame, key: token});
  }
  return keys;
}

// What a key held this many milliseconds types on the PC: the press, then a repeat at
// 500 ms and one every 1000 / 10.9 ms after it.
const typedIn = (ms) => (ms < 500 ? 1 : 2 + Math.floor(((ms - 500) * 109) / 10000));

// The canvas as drawn, whichever way the page draws it (the GPU's or the 2D canvas).
async function canvasPicture(page) {
  const shown = await page.evaluate(() => window.skyloomPage.readPicture());
  return {width: shown.width, height: shown.height, rgba: Buffer.from(shown.data, 'base64')};
}

function samePicture(shown, expected) {
  return shown.width === expected.width && shown.height === expected.height &&
      shown.rgba.equals(expected.rgba);
}

async function waitForPicture(page, expected, what) {
  const deadline = Date.now() + 10000;
  let shown;
  while (Date.now() < deadline) {
    shown = await canvasPicture(page);
    if (samePicture(shown, expected)) return;
    await page.waitForTimeout(50);
  }
  assert.fail(`the canvas never showed ${what} (last seen ${shown.width} x ${shown.height})`);
}

// The canvas's yellow pixels (the wireframe's colour 14), by their positions.
async function yellowPixels(page) {
  const shown = await canvasPicture(page);
  const found = [];
  for (let i = 0; i < shown.rgba.length; i += 4) {
    if (shown.rgba[i] === yellow[0] && shown.rgba[i + 1] === yellow[1] && shown.rgba[i + 2] === yellow[2]) found.push(i / 4);
  }
  return {width: shown.width, height: shown.height, count: found.length, key: found.join(',')};
}

// Until a condition that the page answers asynchronously holds. (Playwright's
// waitForFunction takes the promise such a condition returns for a truthy value, at once.)
async function waitForPage(page, condition, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(condition))) {
    if (Date.now() >= deadline) assert.fail(`the page never met ${condition}`);
    await page.waitForTimeout(50);
  }
}

async function waitForWireframe(page) {
  await waitForPage(page, async () => {
    const shown = await window.skyloomPage.readPicture();
    const pixels = atob(shown.data);
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels.charCodeAt(i) > 200 && pixels.charCodeAt(i + 1) > 200 && pixels.charCodeAt(i + 2) < 150) ++count;
    }
    return count > 100;
  });
}

// What reached the screen, in device pixels: a canvas box placed off the device's pixel
// grid, or not holding its device pixels, shows resampled here.
async function screenPicture(page) {
  return readPng(await page.screenshot({scale: 'device', caret: 'initial'}), [2, 6]);
}

module.exports = {
  assert, fs, path, scratch, playwright, get base() { return base; }, get browser() { return browser; },
  siteDir, nativeSkyloom, pageErrors, yellow, runNative, assertSameTrace, assertSameMotion, openPage,
  waitForState, waitForPage, pageTrace, recordedKeys, waitForRecorded, traceFrames, waitForFrames, scriptKeys, typedIn, canvasPicture,
  samePicture, waitForPicture, yellowPixels, waitForWireframe, sharpPicture, sharpCanvas, letterbox,
  screenPicture, exactShare,
};
