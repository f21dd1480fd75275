// The browser build in headless Chromium with the keyboard: the page shows
// what the native build shows, flies, pauses, ends and starts again, keeps its
// buttons within the keyboard's reach, and a scripted run in the page leaves
// the same trace as `skyloom --headless`, whatever its length.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, assertSameTrace, openPage, waitForState, pageTrace, recordedKeys, waitForRecorded, traceFrames,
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
    const run = await page.evaluate(() => ({trace: window.skyloomPage.trace, text: window.skyloomPage.run.screenText, status: window.skyloomPage.run.status}));
    assert.equal(await page.isVisible('#message'), false, 'nothing to say');
    assert.ok(native.trace.length > 0);
    assertSameTrace(run.trace, native.trace);
    assert.equal(run.text, native.stdout, 'the same text screen at the end');
    assert.equal(run.status, native.status);
    assert.ok(samePicture(await canvasPicture(page), native.pictures[0]), 'the same last picture');
    await page.context().close();
  });
}

// What the program says goes on the page in plain words; the console keeps its own line.
const sayings = [
  {name: 'a bad key script', query: '?keys=' + encodeURIComponent('@x'), state: 'failed',
    message: /^Bad key script: token 1 '@x' .*: a frame mark is @N with N from 1\.$/, console: /^skyloom: bad key script: /},
  {name: 'a script that types no start key', query: '?keys=' + encodeURIComponent('@5 f'), state: 'traced',
    message: /^The key script types no key for the start prompt\.$/},
  {name: 'a NUL in the query\'s key script', query: '?keys=x%00y&frames=5', state: 'failed',
    message: /^\?keys holds a NUL byte, which nothing the program reads can hold\.$/},
  {name: 'a flight with no retrace', query: '?refresh=0', state: 'failed',
    message: /^A flight with the keyboard needs a refresh rate from 1 Hz\.$/},
  {name: 'a frame limit without keys', query: '?frames=30', state: 'prompt',
    message: /^This flight stops after frame 30\.$/},
  {name: 'a retrace rate the browser cannot reach', query: '?refresh=1000', state: 'prompt', start: true,
    message: /^This browser reaches about \d+ frames a second, not the 1000 that \?refresh=1000 asks for\.$/},
  {name: 'an unknown way of drawing', query: '?renderer=vector', state: 'prompt',
    message: /^\?renderer takes webgl or 2d, not 'vector'/},
];
for (const saying of sayings) {
  test(`the page says it: ${saying.name}`, async () => {
    const page = await openPage(saying.query);
    const consoleLines = [];
    page.on('console', (line) => consoleLines.push(line.text()));
    await waitForState(page, saying.state);
    if (saying.start) await page.keyboard.press('x');
    await page.waitForSelector('#message:not([hidden])');
    assert.match(await page.textContent('#message-text'), saying.message);
    if (saying.console) assert.ok(consoleLines.some((line) => saying.console.test(line)), consoleLines.join('\n'));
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
  await waitForRecorded(page, (script) => / f$/.test(script.trim()));
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['x', 'f']);
  await page.context().close();
});

test('the keyboard reaches the page\'s buttons with the system key and Esc, or Tab while paused', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForFrames(page, 5);
  const focused = () => page.evaluate(() => document.activeElement.id);
  const keys = async () => scriptKeys(await recordedKeys(page)).map((k) => k.key);
  await page.keyboard.press('Meta+Escape');
  assert.equal(await focused(), 'pause');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'record');
  // A page control's keys are its own: none reaches the program.
  await page.keyboard.press('f');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'touch-toggle');
  // A button done with gives the keys back to the flight.
  await page.keyboard.press('Enter');
  assert.equal(await page.getAttribute('#touch-toggle', 'aria-pressed'), 'true');
  assert.equal(await page.isVisible('#turn-pad'), true, 'the touch controls show');
  assert.equal(await focused(), 'screen');
  await waitForFrames(page, traceFrames(await pageTrace(page)) + 5);
  assert.deepEqual(await keys(), ['x']);
  // Back on the screen, keys are the program's again, Tab included.
  await page.keyboard.press('Meta+Escape');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'screen');
  await page.keyboard.press('Tab');
  await page.keyboard.press('f');
  assert.equal(await focused(), 'screen');
  await waitForRecorded(page, (script) => / f$/.test(script.trim()));
  assert.deepEqual(await keys(), ['x', '<tab>', 'f']);
  // Paused, Tab ends the pause and goes to the page's buttons.
  await page.keyboard.press('Pause');
  await waitForState(page, 'paused');
  await page.keyboard.press('Tab');
  await waitForState(page, 'flying');
  assert.equal(await focused(), 'pause');
  assert.deepEqual(await keys(), ['x', '<tab>', 'f']);
  assert.match(await page.textContent('#help'), /system key with Esc/);
  await page.context().close();
});

test('closing a panel or using a button gives the keys back to the flight', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForState(page, 'flying');
  const focused = () => page.evaluate(() => document.activeElement.id);
  const keys = async () => scriptKeys(await recordedKeys(page)).map((k) => k.key);
  // The help: opened on its Close button, closed by Esc; Space is then the program's.
  await page.click('#help-toggle');
  assert.equal(await focused(), 'help-close');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#help'), false);
  assert.equal(await focused(), 'screen');
  await page.keyboard.press('Space');
  await waitForRecorded(page, (script) => / <space>$/.test(script.trim()));
  assert.equal(await page.isVisible('#help'), false, 'Space did not open the help again');
  // The same by its Close button, and for the touch controls' buttons and Share.
  for (const clicks of [['#help-toggle', '#help-close'], ['#touch-toggle'], ['#touch-toggle'], ['#share'], ['#share-close']]) {
    for (const selector of clicks) await page.click(selector);
    assert.equal(await focused(), 'screen', `after ${clicks.join(', ')}`);
  }
  await page.keyboard.press('f');
  await waitForRecorded(page, (script) => / f$/.test(script.trim()));
  assert.deepEqual(await keys(), ['x', '<space>', 'f']);
  await page.context().close();
});

test('a screen reader hears the state change and reads the text screens', async () => {
  const page = await openPage();
  await waitForState(page, 'prompt');
  const announced = () => page.textContent('#announce');
  assert.equal(await page.getAttribute('#announce', 'aria-live'), 'polite');
  const described = await page.getAttribute('#screen', 'aria-describedby');
  const text = () => page.textContent(`#${described}`);
  assert.match(await text(), /Skyloom v1a[\s\S]*Press any key to begin/);
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.getElementById('announce').textContent === 'Flying');
  assert.equal(await text(), '', 'the flight is no text');
  await page.keyboard.press('Pause');
  await waitForState(page, 'paused');
  assert.equal(await announced(), 'Paused');
  await page.keyboard.press('f');
  await waitForState(page, 'flying');
  assert.equal(await announced(), 'Flying');
  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  assert.equal(await announced(), 'The flight has ended');
  assert.match(await text(), /See ya later!/);
  await page.context().close();
});
