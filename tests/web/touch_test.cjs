// The page on phones and tablets, in Chromium's device emulation: the touch
// controls show, keep off the picture and are named by the key they type; a
// tap begins; every control types its PC key, held ones repeat as a held key
// does, several fingers work at once, and the flight they make is the one the
// native build makes from the same keys.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, assertSameMotion, openPage, waitForState, pageTrace, recordedKeys, waitForFrames,
  scriptKeys,
} = require('./page_fixture.cjs');

// Each control, the key it types (as a key script names it).
const controls = [
  ['Up', '<up>'], ['Left', '<left>'], ['Right', '<right>'], ['Down', '<down>'],
  ['F', 'f'], ['B', 'b'], ['S', 's'], ['C', 'c'],
  ['Keypad 8', '8'], ['Keypad -', '-'], ['Keypad 4', '4'], ['Keypad 5', '5'], ['Keypad 6', '6'],
  ['Keypad +', '+'], ['Keypad 2', '2'],
  ['V', 'v'], ['A', 'a'], ['Q', 'q'],
];
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\-]/g, '\\$&');
const control = (page, name) => page.getByRole('button', {name: new RegExp(`^${escaped(name)}: \\w`)});

const box = (page, selector) => page.locator(selector).boundingBox();
const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

const devices = [
  {device: 'Pixel 7', beside: false},
  {device: 'Pixel 7 landscape', beside: true},
  {device: 'Galaxy Tab S4', beside: false},
  {device: 'iPad (gen 7) landscape', beside: true},
];
for (const {device, beside} of devices) {
  test(`${device}: the controls show beside or below the picture, never on it, and a tap begins`, async () => {
    const page = await openPage('', {device});
    await waitForState(page, 'prompt');
    assert.equal(await page.getAttribute('#touch-toggle', 'aria-pressed'), 'true', 'shown for a touch screen');
    const screen = await box(page, '#screen');
    const viewport = page.viewportSize();
    assert.ok(Math.abs(screen.width / screen.height - 4 / 3) < 0.01);
    for (const [name] of controls) {
      const found = control(page, name);
      assert.equal(await found.count(), 1, `one control is named "${name}: ..."`);
      const place = await found.boundingBox();
      assert.ok(place.width >= 44 && place.height >= 44, `${name} is ${place.width} x ${place.height}`);
      assert.ok(!overlaps(place, screen), `${name} covers the picture`);
      assert.ok(place.x >= 0 && place.y >= 0 && place.x + place.width <= viewport.width &&
          place.y + place.height <= viewport.height, `${name} is off the screen`);
      if (beside) {
        assert.ok(place.x + place.width <= screen.x || place.x >= screen.x + screen.width, `${name} beside`);
      } else {
        assert.ok(place.y >= screen.y + screen.height, `${name} below the picture`);
      }
    }
    for (const selector of ['#bar', '#touch-left', '#touch-right']) {
      assert.ok(!overlaps(await box(page, selector), screen), `${selector} covers the picture`);
    }
    // The key hints are in the help panel here, whole.
    assert.equal(await page.isVisible('#hints'), false);
    await page.tap('#help-toggle');
    const panel = await page.evaluate(() => {
      const help = document.getElementById('help');
      return {scroll: help.scrollWidth, client: help.clientWidth, text: help.textContent};
    });
    assert.ok(panel.scroll <= panel.client, 'the help panel is not cut');
    assert.match(panel.text, /keypad 4 6 8 2/i);
    await page.tap('#help-close');

    await page.tap('#screen');
    await waitForState(page, 'flying');
    await page.context().close();
  });
}

test('the touch controls show anywhere with their button, and hide with it', async () => {
  const page = await openPage();
  await waitForState(page, 'prompt');
  assert.equal(await page.isVisible('#touch'), false, 'a mouse and keyboard need none');
  const hints = await page.evaluate(() => {
    const element = document.getElementById('hints');
    return {scroll: element.scrollWidth, client: element.clientWidth, overflow: getComputedStyle(element).textOverflow};
  });
  assert.ok(hints.scroll <= hints.client && hints.overflow !== 'ellipsis', 'the key hints wrap, never cut');
  await page.click('#touch-toggle');
  assert.equal(await page.isVisible('#turn-pad'), true);
  const screen = await box(page, '#screen');
  for (const [name] of controls) assert.ok(!overlaps(await control(page, name).boundingBox(), screen), name);
  await page.click('#touch-toggle');
  assert.equal(await page.isVisible('#touch'), false);
  await page.context().close();
});

test('each touch control types its key, and the flight is the native one of those keys', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  await waitForState(page, 'flying');
  for (const [name] of controls) {
    await control(page, name).tap();
    await page.waitForTimeout(120);
  }
  await waitForState(page, 'ended');
  const script = await recordedKeys(page);
  assert.deepEqual(scriptKeys(script).map((k) => k.key), ['<space>', ...controls.map(([, key]) => key)]);
  const native = runNative(script, {keysFile: true});
  assertSameMotion(await pageTrace(page), native.trace);
  await page.context().close();
});

test('two fingers at once: a diagonal of the turn pad and F, held, repeat as held keys do', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7 landscape'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  await waitForFrames(page, 5);
  const pad = await box(page, '#turn-pad');
  const faster = await control(page, 'F').boundingBox();
  const touches = [
    {x: pad.x + pad.width * 0.8, y: pad.y + pad.height * 0.2, id: 1},  // up and right
    {x: faster.x + faster.width / 2, y: faster.y + faster.height / 2, id: 2},
  ];
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: touches});
  await page.waitForTimeout(1400);
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  const frame = (await pageTrace(page)).split('\n').length;
  await waitForFrames(page, frame + 10);
  const script = await recordedKeys(page);
  const keys = scriptKeys(script);
  for (const key of ['<up>', '<right>', 'f']) {
    const frames = keys.filter((k) => k.key === key).map((k) => k.frame);
    // At 70 frames a second: the second press about 500 ms after the first, then
    // about ten a second, for the 1.4 s held.
    assert.ok(frames.length >= 8 && frames.length <= 12, `${key} typed ${frames.length} times`);
    const delay = frames[1] - frames[0];
    assert.ok(delay >= 30 && delay <= 42, `${key} repeats after ${delay} frames`);
    for (let i = 2; i < frames.length; ++i) {
      const period = frames[i] - frames[i - 1];
      assert.ok(period >= 4 && period <= 11, `${key} then every ${period} frames`);
    }
  }
  assert.equal(keys.filter((k) => !['<up>', '<right>', 'f', '<space>'].includes(k.key)).length, 0);
  const trace = await pageTrace(page);
  const native = runNative(script, {keysFile: true, frames: trace.split('\n').length - 1});
  assertSameMotion(trace, native.trace);
  await page.context().close();
});

test('after the end a tap flies again', async () => {
  const page = await openPage('', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  await control(page, 'Q').tap();
  await waitForState(page, 'flying');
  await control(page, 'Q').tap();
  await waitForState(page, 'ended');
  await page.tap('#screen');
  await waitForState(page, 'prompt');
  await page.context().close();
});
