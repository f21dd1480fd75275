// The browser build in headless Chromium with the keyboard: the page shows
// what the native build shows, flies, pauses, ends and starts again, keeps its
// buttons within the keyboard's reach, and a scripted run in the page leaves
// the same trace as `skyloom --headless`, whatever its length.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, assertSameTrace, openPage, waitForState, pageTrace, recordedKeys, traceFrames,
  waitForFrames, scriptKeys, canvasPicture, samePicture, waitForPicture, yellowPixels, waitForWireframe,
} = require('./page_fixture.cjs');

const screenshotPath = process.env.SKYLOOM_WEB_SCREENSHOT;

// The 640 x 400 text screen and the 640 x 350 pages both fill a 4:3 box.
async function assertShownAtFourByThree(page) {
  const {width, height} = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect());
  assert.ok(Math.abs(width / height - 4 / 3) < 0.01, `shown at ${width} x ${height}`);
}

test('the page flies the craft with the keyboard, ends on the farewell and flies again', async () => {
  const [title] = runNative('x', {frames: 1, shots: ['0']}).pictures;
  const [farewell] = runNative('x @1 q', {shots: ['end']}).pictures;
  const page = await openPage('?scaling=nearest');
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
  // Far longer than the page's memory once held; it hands the trace on as it goes.
  {name: 'a flight of 10,000 frames', keys: 'x @2 f f <up> @5 <right> a @300 + 4 @3000 5 c @7000 v b', frames: 10000},
];
for (const script of scripts) {
  test(`a scripted run in the page leaves the native trace: ${script.name}`, async () => {
    const native = runNative(script.keys, {frames: script.frames, refresh: script.refresh, shots: ['end']});
    let query = `?scaling=nearest&keys=${encodeURIComponent(script.keys)}`;
    if (script.frames) query += `&frames=${script.frames}`;
    if (script.refresh) query += `&refresh=${script.refresh}`;
    const page = await openPage(query);
    await waitForState(page, 'traced');
    const run = await page.evaluate(() => ({trace: Module.trace, text: Module.screenText, status: Module.exitStatus}));
    assert.equal(await page.isVisible('#message'), false, 'nothing to say');
    assert.ok(native.trace.length > 0);
    assertSameTrace(run.trace, native.trace);
    assert.equal(run.text, native.stdout, 'the same text screen at the end');
    assert.equal(run.status, native.status);
    assert.ok(samePicture(await canvasPicture(page), native.pictures[0]), 'the same last picture');
    await page.context().close();
  });
}

// What the program says goes on the page, not only to the console.
const sayings = [
  {name: 'a bad key script', query: '?keys=' + encodeURIComponent('@x'), state: 'failed',
    message: /^skyloom: bad key script: /},
  {name: 'a script that types no start key', query: '?keys=' + encodeURIComponent('@5 f'), state: 'traced',
    message: /^skyloom: the key script types no key for the start prompt$/},
  {name: 'a flight with no retrace', query: '?refresh=0', state: 'failed',
    message: /^skyloom: a flight with the keyboard needs a refresh rate from 1 Hz$/},
  {name: 'a frame limit without keys', query: '?frames=30', state: 'prompt',
    message: /^skyloom: note: this flight stops after frame 30$/},
];
for (const saying of sayings) {
  test(`the page says it: ${saying.name}`, async () => {
    const page = await openPage(saying.query);
    await waitForState(page, saying.state);
    await page.waitForSelector('#message:not([hidden])');
    assert.match(await page.textContent('#message'), saying.message);
    await page.context().close();
  });
}

test('a frame limit without keys ends the flight there', async () => {
  const page = await openPage('?frames=30&trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForState(page, 'ended');
  assert.equal(traceFrames(await pageTrace(page)), 30);
  await page.context().close();
});

test('Pause stops the flight until the next key, which the program does not get', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForFrames(page, 20);
  await page.keyboard.press('Pause');
  await waitForState(page, 'paused');
  await page.waitForTimeout(100);
  const paused = traceFrames(await pageTrace(page));
  await page.waitForTimeout(600);
  assert.equal(traceFrames(await pageTrace(page)), paused, 'no frame passes while paused');
  await page.keyboard.press('f');
  await waitForState(page, 'flying');
  await waitForFrames(page, paused + 20);
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['x'], 'the key that ended it is not typed');
  // The page's button does the same.
  await page.click('#pause');
  await waitForState(page, 'paused');
  await page.keyboard.press('b');
  await waitForState(page, 'flying');
  await page.keyboard.press('f');
  await page.waitForFunction(() => / f$/.test(Module.UTF8ToString(Module._skyloom_recorded_script()).trim()));
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['x', 'f']);
  await page.context().close();
});

test('the keyboard reaches the page\'s buttons with the system key and Esc, or Tab while paused', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForFrames(page, 5);
  await page.keyboard.press('Meta+Escape');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'record');
  // A page control's keys are its own: none reaches the program.
  await page.keyboard.press('f');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'touch-toggle');
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#touch-toggle', 'aria-pressed'), 'true');
  assert.equal(await page.isVisible('#turn-pad'), true, 'the touch controls show');
  await page.keyboard.press('Space');
  assert.equal(await page.getAttribute('#touch-toggle', 'aria-pressed'), 'false');
  await waitForFrames(page, traceFrames(await pageTrace(page)) + 5);
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['x']);
  // Back on the screen, keys are the program's again, Tab included.
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.keyboard.press('Tab');
  await page.keyboard.press('f');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.waitForFunction(() => / f$/.test(Module.UTF8ToString(Module._skyloom_recorded_script()).trim()));
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['x', '<tab>', 'f']);
  // Paused, Tab ends the pause and goes to the page's buttons.
  await page.keyboard.press('Pause');
  await waitForState(page, 'paused');
  await page.keyboard.press('Tab');
  await waitForState(page, 'flying');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['x', '<tab>', 'f']);
  assert.match(await page.textContent('#help'), /system key with Esc/);
  await page.context().close();
});

// Area coverage of an RGBA picture to width x height, separable: across, then down.
function areaCoverage(picture, width, height) {
  const weights = (source, output) => {
    const taps = [];
    for (let i = 0; i < output; ++i) {
      const from = (i * source) / output;
      const to = ((i + 1) * source) / output;
      const list = [];
      for (let k = Math.floor(from); k < Math.min(source, Math.ceil(to)); ++k) {
        const share = Math.min(to, k + 1) - Math.max(from, k);
        if (share > 1e-9) list.push([k, share / (to - from)]);
      }
      taps.push(list);
    }
    return taps;
  };
  const across = weights(picture.width, width);
  const down = weights(picture.height, height);
  const rows = [];
  for (let y = 0; y < picture.height; ++y) {
    const row = new Float64Array(width * 3);
    for (let x = 0; x < width; ++x) {
      for (const [k, w] of across[x]) {
        for (let c = 0; c < 3; ++c) row[x * 3 + c] += w * picture.rgba[(y * picture.width + k) * 4 + c];
      }
    }
    rows.push(row);
  }
  const out = new Float64Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (const [k, w] of down[y]) {
      const row = rows[k];
      for (let x = 0; x < width; ++x) {
        for (let c = 0; c < 3; ++c) out[(y * width + x) * 4 + c] += w * row[x * 3 + c];
      }
    }
  }
  return out;
}

// The canvas holds the device's own pixels, so the browser shows the picture
// as drawn; the sharp scaler gives every emulated pixel the same area.
const sharpSizes = [
  {name: 'a desktop at 1x', contextOptions: {viewport: {width: 1024, height: 800}}},
  {name: 'a desktop at 1.37x', contextOptions: {viewport: {width: 900, height: 700}, deviceScaleFactor: 1.37}},
  {name: 'a phone', device: 'Pixel 7'},
];
for (const size of sharpSizes) {
  test(`the picture is sharp at the device's pixels: ${size.name}`, async () => {
    const keys = 'x @2 <up> @20 <right>';
    const [emulated] = runNative(keys, {frames: 60, shots: ['end']}).pictures;
    const page = await openPage(`?keys=${encodeURIComponent(keys)}&frames=60`, size);
    await waitForState(page, 'traced');
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const rect = canvas.getBoundingClientRect();
      return {css: [rect.width, rect.height], device: [canvas.width, canvas.height], ratio: devicePixelRatio};
    });
    assert.equal(box.device[0], Math.round(box.css[0] * box.ratio), 'the canvas is as wide as its device pixels');
    assert.equal(box.device[1], Math.round(box.css[1] * box.ratio), 'and as tall');
    assert.ok(Math.abs(box.device[0] * 3 - box.device[1] * 4) <= 4, '4:3');
    // Each canvas pixel is the emulated pixels it covers, mixed by the share of
    // it each covers: the area-coverage picture, worked out here in floating point.
    const shown = await canvasPicture(page);
    const expected = areaCoverage(emulated, shown.width, shown.height);
    let worst = 0;
    let blended = 0;
    for (let i = 0; i < shown.rgba.length; i += 4) {
      for (let c = 0; c < 3; ++c) worst = Math.max(worst, Math.abs(shown.rgba[i + c] - expected[i + c]));
      if (shown.rgba[i] !== 0 && shown.rgba[i] !== 255 && shown.rgba[i] !== 0x55) ++blended;
    }
    assert.ok(worst <= 3, `a canvas pixel is ${worst} levels from its area-coverage colour`);
    assert.ok(blended > 0 || shown.width % 640 === 0, 'edges are blended');
    await page.context().close();
  });
}
