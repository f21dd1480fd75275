// The browser build in headless Chromium: the page shows what the native
// build shows, flies with the keyboard, ends and starts again, and a scripted
// run in the page leaves the same trace as `skyloom --headless`.
// Usage: node page_test.cjs SITE_DIR NATIVE_SKYLOOM [SCREENSHOT_PNG]
// SKYLOOM_WEB_MODULES names the folder whose node_modules holds playwright-core.
'use strict';
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {createRequire} = require('node:module');
const {test, before, after} = require('node:test');
const {readPalettedPng} = require('./png.cjs');

const [siteDir, nativeSkyloom, screenshotPath] = process.argv.slice(2);
if (!siteDir || !nativeSkyloom) {
  console.error('usage: node page_test.cjs SITE_DIR NATIVE_SKYLOOM [SCREENSHOT_PNG]');
  process.exit(2);
}
const modules = process.env.SKYLOOM_WEB_MODULES || __dirname;
const {chromium} = createRequire(path.join(path.resolve(modules), 'package.json'))('playwright-core');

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

// A static server for the site folder on a free loopback port.
function serveSite(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(path.resolve(folder) + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      response.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'skyloom-web-'));

// The native headless run: its trace, its standard output and its pictures.
function runNative(keys, {frames, refresh, shots = []} = {}) {
  const trace = path.join(scratch, `trace-${Math.random().toString(36).slice(2)}.jsonl`);
  const args = ['--headless', '--keys', keys, '--trace', trace];
  if (frames) args.push('--frames', String(frames));
  if (refresh !== undefined) args.push('--refresh', String(refresh));
  const files = shots.map((when) => path.join(scratch, `${when}-${Math.random().toString(36).slice(2)}.png`));
  shots.forEach((when, i) => args.push('--screenshot', `${when}:${files[i]}`));
  const run = childProcess.spawnSync(nativeSkyloom, args, {encoding: 'latin1'});
  assert.equal(run.error, undefined, `cannot run ${nativeSkyloom}`);
  return {
    status: run.status,
    stdout: run.stdout,
    trace: fs.readFileSync(trace, 'latin1'),
    pictures: files.map((file) => readPalettedPng(fs.readFileSync(file))),
  };
}

async function canvasPicture(page) {
  const shown = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return {width: canvas.width, height: canvas.height, data: btoa(binary)};
  });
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
  return page.evaluate(([r, g, b]) => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const found = [];
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] === r && pixels[i + 1] === g && pixels[i + 2] === b) found.push(i / 4);
    }
    return {width: canvas.width, height: canvas.height, count: found.length, key: found.join(',')};
  }, yellow);
}

async function waitForState(page, state) {
  await page.waitForFunction((s) => document.body.dataset.state === s, state, {timeout: 15000});
}

// Byte for byte, and where not, the first line that differs.
function assertSameTrace(shown, expected) {
  if (shown === expected) return;
  const a = shown.split('\n');
  const b = expected.split('\n');
  const line = a.findIndex((text, i) => text !== b[i]);
  const cut = (text) => (text === undefined ? '(none)' : text.slice(0, 300));
  assert.fail(`the traces differ at line ${line + 1}:\n  page:   ${cut(a[line])}\n  native: ${cut(b[line])}`);
}

// The 640 x 400 text screen and the 640 x 350 pages both fill a 4:3 box.
async function assertShownAtFourByThree(page) {
  const {width, height} = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect());
  assert.ok(Math.abs(width / height - 4 / 3) < 0.01, `shown at ${width} x ${height}`);
}

let browser;
let server;
let base;
const pageErrors = [];

before(async () => {
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  if (!executablePath) throw new Error('chromium is not on PATH (Debian package chromium)');
  browser = await chromium.launch({
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  server = await serveSite(path.resolve(siteDir));
  base = `http://127.0.0.1:${server.address().port}/`;
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(scratch, {recursive: true, force: true});
  assert.deepEqual(pageErrors, [], 'the page reported errors');
});

async function openPage(query = '') {
  const context = await browser.newContext({viewport: {width: 1024, height: 800}});
  const page = await context.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  // Everything the page loads comes from its own folder.
  await page.route('**/*', (route) => {
    if (route.request().url().startsWith(base)) return route.continue();
    pageErrors.push(`fetched from elsewhere: ${route.request().url()}`);
    return route.abort();
  });
  await page.goto(base + query);
  return page;
}

test('the page flies the craft with the keyboard, ends on the farewell and flies again', async () => {
  const [title] = runNative('x', {frames: 1, shots: ['0']}).pictures;
  const [farewell] = runNative('x @1 q', {shots: ['end']}).pictures;
  const page = await openPage();
  assert.equal(await page.title(), 'Skyloom');
  await waitForState(page, 'prompt');
  await waitForPicture(page, title, 'the title screen and start prompt');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the canvas has the focus');
  await assertShownAtFourByThree(page);

  await page.click('#full-screen');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
  // Full screen, the screen fills the width or the height, at 4:3.
  await page.waitForFunction(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return Math.abs(box.width - innerWidth) < 1 || Math.abs(box.height - innerHeight) < 1;
  });
  await assertShownAtFourByThree(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement);

  // Keys the flight uses stay away from the page: nothing scrolls.
  await page.evaluate(() => {
    window.keptFromPage = [];
    window.addEventListener('keydown', (e) => window.keptFromPage.push([e.code, e.defaultPrevented]));
  });
  await page.keyboard.press('x');
  const deadline = Date.now() + 10000;
  let still = await yellowPixels(page);
  while (still.count === 0 && Date.now() < deadline) {
    await page.waitForTimeout(50);
    still = await yellowPixels(page);
  }
  assert.equal(still.width, 640);
  assert.equal(still.height, 350);
  await assertShownAtFourByThree(page);
  assert.ok(still.count > 100, 'the yellow wireframe shows');
  await page.waitForTimeout(300);
  assert.equal((await yellowPixels(page)).key, still.key, 'the craft stands still before any key');

  await page.keyboard.press('f');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(250);
  const moved = await yellowPixels(page);
  if (screenshotPath) await page.screenshot({path: screenshotPath});
  await page.waitForTimeout(250);
  const movedAgain = await yellowPixels(page);
  assert.notEqual(moved.key, still.key, 'the craft moves after F and the arrows');
  assert.notEqual(movedAgain.key, moved.key, 'the craft goes on moving');

  const kept = await page.evaluate(() => window.keptFromPage);
  for (const code of ['KeyX', 'KeyF', 'ArrowUp', 'ArrowRight']) {
    assert.deepEqual(kept.find(([c]) => c === code), [code, true], `${code} is kept from the page`);
  }
  assert.equal(await page.evaluate(() => window.scrollY), 0);

  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  await waitForPicture(page, farewell, 'the farewell screen');
  assert.ok(await page.isVisible('#fly-again'), 'Fly again is offered');

  await page.click('#fly-again');
  await waitForState(page, 'prompt');
  await waitForPicture(page, title, 'the title screen again');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.keyboard.press('Escape');
  await page.waitForTimeout(200);
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');
  await waitForPicture(page, farewell, 'the farewell screen after Esc');
  await page.context().close();
});

// Scripted runs: the page runs the headless host and keeps its trace.
const scripts = [
  {name: 'a flight that quits', keys: 'x @2 f f <up> @5 <right> a @30 + 4 @50 5 c @70 v @90 q'},
  {name: 'a flight stopped at its frame limit', keys: 'Q @1 f f f f <down> <left> @20 b - 8 @40 s', frames: 120},
  {name: 'keys typed before the start', keys: 'x f f <up> <up>', frames: 40, refresh: 60},
];
for (const script of scripts) {
  test(`a scripted run in the page leaves the native trace: ${script.name}`, async () => {
    const native = runNative(script.keys, {frames: script.frames, refresh: script.refresh, shots: ['end']});
    let query = `?keys=${encodeURIComponent(script.keys)}`;
    if (script.frames) query += `&frames=${script.frames}`;
    if (script.refresh) query += `&refresh=${script.refresh}`;
    const page = await openPage(query);
    await waitForState(page, 'traced');
    const run = await page.evaluate(() => ({trace: Module.trace, text: Module.screenText, status: Module.exitStatus}));
    assert.ok(native.trace.length > 0);
    assertSameTrace(run.trace, native.trace);
    assert.equal(run.text, native.stdout, 'the same text screen at the end');
    assert.equal(run.status, native.status);
    assert.ok(samePicture(await canvasPicture(page), native.pictures[0]), 'the same last picture');
    await page.context().close();
  });
}

test('a bad key script is one clear line on the page', async () => {
  const page = await openPage('?keys=' + encodeURIComponent('@x'));
  await waitForState(page, 'failed');
  const message = await page.textContent('#message');
  assert.match(message, /^skyloom: bad key script: /);
  await page.context().close();
});
