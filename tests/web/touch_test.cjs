// The page on phones and tablets, in Chromium's device emulation: the picture
// first, with the touch controls beside or below it, or see-through over its
// edges on small landscape screens; the page's buttons in one menu on small
// screens; every control types its PC key, a held one repeats as a held key
// did on the PC, a finger sliding off lets go, Q quits on a second tap only, several
// fingers work at once, and the flight they make is the one the native build
// makes from the same keys.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, assertSameMotion, openPage, waitForState, pageTrace, recordedKeys, waitForRecorded, waitForFrames,
  scriptKeys, letterbox, typedIn,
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
// The picture's box on the page: the largest 4:3 rectangle of the canvas.
async function pictureBox(page) {
  // Once the canvas holds the device pixels of its new box.
  await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    return window.skyloomPage.canvasSize.width === Math.round(canvas.getBoundingClientRect().width * devicePixelRatio);
  });
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rect = canvas.getBoundingClientRect();
    const size = window.skyloomPage.canvasSize;
    return {x: rect.x, y: rect.y, width: rect.width, height: rect.height, device: [size.width, size.height],
      ratio: devicePixelRatio};
  }).then((b) => {
    const shown = letterbox(b.device[0], b.device[1]);
    return {x: b.x + shown.x / b.ratio, y: b.y + shown.y / b.ratio, width: shown.width / b.ratio, height: shown.height / b.ratio};
  });
}

// The iPhone's safe areas in landscape: the notch's side, the other side, the home bar.
const iPhoneLandscape = {top: 0, left: 47, right: 47, bottom: 21};
const devices = [
  {device: 'Pixel 7', place: 'below'},
  {device: 'Pixel 7 landscape', place: 'beside', leastHeight: 0.7},
  {device: 'iPhone 13 landscape', place: 'beside', leastHeight: 0.7, safeArea: iPhoneLandscape},
  {device: 'Galaxy Tab S4', place: 'below'},
  {device: 'iPad (gen 7) landscape', place: 'beside', leastHeight: 0.85},
];
for (const {device, place, leastHeight, safeArea} of devices) {
  test(`${device}${safeArea ? ' with its safe areas' : ''}: the picture first, the controls ${place} it, never on it`, async () => {
    const page = await openPage('', {device, safeArea});
    await waitForState(page, 'prompt');
    assert.equal(await page.getAttribute('#touch-toggle', 'aria-pressed'), 'true', 'shown for a touch screen');
    const picture = await pictureBox(page);
    const viewport = page.viewportSize();
    assert.ok(Math.abs(picture.width / picture.height - 4 / 3) < 0.01);
    if (leastHeight) {
      assert.ok(picture.height >= viewport.height * leastHeight,
          `the picture is ${picture.height} of the ${viewport.height} CSS pixels' height`);
    }
    const inside = {x: safeArea?.left || 0, y: safeArea?.top || 0};
    inside.width = viewport.width - inside.x - (safeArea?.right || 0);
    inside.height = viewport.height - inside.y - (safeArea?.bottom || 0);
    const within = (r) => r.x >= inside.x - 0.5 && r.y >= inside.y - 0.5 && r.x + r.width <= inside.x + inside.width + 0.5 &&
        r.y + r.height <= inside.y + inside.height + 0.5;
    assert.ok(within(picture), 'the picture keeps off the safe areas');
    for (const [name] of controls) {
      const found = control(page, name);
      assert.equal(await found.count(), 1, `one control is named "${name}: ..."`);
      const at = await found.boundingBox();
      assert.ok(at.width >= 44 && at.height >= 44, `${name} is ${at.width} x ${at.height}`);
      assert.ok(!overlaps(at, picture), `${name} covers the picture`);
      assert.ok(within(at), `${name} is off the screen or in a safe area`);
      if (place === 'beside') {
        assert.ok(at.x + at.width <= picture.x || at.x >= picture.x + picture.width, `${name} beside`);
      } else {
        assert.ok(at.y >= picture.y + picture.height, `${name} below the picture`);
      }
    }
    for (const selector of ['#bar', '#touch-left', '#touch-right']) {
      assert.ok(!overlaps(await box(page, selector), picture), `${selector} covers the picture`);
    }
    // The key hints are in the help panel here, whole.
    assert.equal(await page.isVisible('#hints'), false);
    const small = viewport.width < 600 || viewport.height < 540;
    if (small) await page.tap('#menu-toggle');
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

test('small screens fold the page\'s buttons into one menu, which gives the keys back when it closes', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  const shown = async () => {
    const found = [];
    for (const id of ['menu-toggle', 'pause', 'record', 'share', 'touch-toggle', 'full-screen', 'help-toggle']) {
      if (await page.isVisible(`#${id}`)) found.push(id);
    }
    return found;
  };
  assert.deepEqual(await shown(), ['menu-toggle']);
  await page.tap('#menu-toggle');
  assert.deepEqual(await shown(), ['menu-toggle', 'pause', 'record', 'share', 'touch-toggle', 'full-screen', 'help-toggle']);
  assert.equal(await page.getAttribute('#menu-toggle', 'aria-expanded'), 'true');
  await page.keyboard.press('Escape');
  assert.deepEqual(await shown(), ['menu-toggle']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  // A menu item does its work and closes the menu.
  await page.tap('#menu-toggle');
  await page.tap('#touch-toggle');
  assert.equal(await page.isVisible('#touch'), false);
  assert.deepEqual(await shown(), ['menu-toggle']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  // And a desktop shows them all in the bar.
  const desktop = await openPage();
  await waitForState(desktop, 'prompt');
  assert.equal(await desktop.isVisible('#menu-toggle'), false);
  assert.equal(await desktop.isVisible('#pause'), true);
  await desktop.context().close();
  await page.context().close();
});

test('on a small landscape screen the controls lie see-through over the picture\'s edges, or beside it if chosen', async () => {
  const page = await openPage('', {device: 'iPhone SE landscape'});
  await waitForState(page, 'prompt');
  const viewport = page.viewportSize();
  assert.equal(await page.getAttribute('#over-toggle', 'aria-pressed'), 'true', 'over by default where beside leaves too little');
  const over = await pictureBox(page);
  assert.ok(over.height >= viewport.height * 0.95, `the picture is ${over.height} of ${viewport.height}`);
  const opacity = await page.evaluate(() => Number(getComputedStyle(document.getElementById('touch-left')).opacity));
  assert.ok(opacity < 0.6, `the controls are see-through (opacity ${opacity})`);
  for (const [name] of controls) {
    const at = await control(page, name).boundingBox();
    assert.ok(at.width >= 44 && at.x >= 0 && at.x + at.width <= viewport.width && at.y + at.height <= viewport.height, name);
  }
  assert.ok(!overlaps(await box(page, '#bar'), await box(page, '#touch-right')), 'the menu is clear of the controls');
  await page.tap('#menu-toggle');
  await page.tap('#over-toggle');
  assert.equal(await page.getAttribute('#over-toggle', 'aria-pressed'), 'false');
  const beside = await pictureBox(page);
  assert.ok(beside.height < over.height);
  for (const [name] of controls) assert.ok(!overlaps(await control(page, name).boundingBox(), beside), name);
  // The choice is kept.
  await page.reload();
  await waitForState(page, 'prompt');
  assert.equal(await page.getAttribute('#over-toggle', 'aria-pressed'), 'false');
  await page.context().close();
});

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
  const picture = await pictureBox(page);
  for (const [name] of controls) assert.ok(!overlaps(await control(page, name).boundingBox(), picture), name);
  await page.click('#touch-toggle');
  assert.equal(await page.isVisible('#touch'), false);
  await page.context().close();
});

test('each touch control types its key (Q on its second tap), and the flight is the native one of those keys', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  await waitForState(page, 'flying');
  for (const [name] of controls) {
    await control(page, name).tap();
    await page.waitForTimeout(120);
  }
  // The first tap of Q only asks.
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'flying');
  assert.match(await page.getAttribute('[data-name="Q"]', 'aria-label'), /tap again/);
  await control(page, 'Q').tap();
  await waitForState(page, 'ended');
  const script = await recordedKeys(page);
  assert.deepEqual(scriptKeys(script).map((k) => k.key), ['<space>', ...controls.map(([, key]) => key)]);
  const native = runNative(script, {keysFile: true});
  assertSameMotion(await pageTrace(page), native.trace);
  await page.context().close();
});

test('a second tap of Q more than two seconds after the first asks again', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  await waitForState(page, 'flying');
  await control(page, 'Q').tap();
  await page.waitForFunction(() => !/tap again/.test(document.querySelector('[data-name="Q"]').getAttribute('aria-label')),
      null, {timeout: 5000});
  await control(page, 'Q').tap();
  await waitForFrames(page, (await pageTrace(page)).split('\n').length + 10);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'flying');
  assert.deepEqual(scriptKeys(await recordedKeys(page)).map((k) => k.key), ['<space>']);
  await page.context().close();
});

test('a finger sliding off a control lets it go: no more repeats until the next touch', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7 landscape'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  await waitForFrames(page, 5);
  const cdp = await page.context().newCDPSession(page);
  const picture = await pictureBox(page);
  const onPicture = {x: picture.x + picture.width / 2, y: picture.y + picture.height / 2, id: 1};
  const centre = (r) => ({x: r.x + r.width / 2, y: r.y + r.height / 2, id: 1});
  const pad = await box(page, '#turn-pad');
  for (const [from, key] of [[centre(await control(page, 'F').boundingBox()), 'f'],
    [{x: pad.x + pad.width / 2, y: pad.y + pad.height * 0.15, id: 1}, '<up>']]) {
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [from]});
    await waitForRecorded(page, (script) => script.includes(key));
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{...from, x: (from.x + onPicture.x) / 2}]});
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [onPicture]});
    // Well past the half second after which a held control repeats.
    await waitForFrames(page, (await pageTrace(page)).split('\n').length + 70);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    const typed = scriptKeys(await recordedKeys(page)).filter((k) => k.key === key).length;
    assert.equal(typed, 1, `${key} typed ${typed} times`);
    assert.equal(await page.locator('.held').count(), 0, 'nothing is held');
  }
  await page.context().close();
});

test('two fingers at once: a diagonal of the turn pad and F, held, press all three, and the last repeats as on the PC', async () => {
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
  const before = Date.now();
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: touches});
  const down = Date.now();
  // A duration, not a wait: the fingers are held this long.
  await page.waitForTimeout(1400);
  const lifted = Date.now();
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  const after = Date.now();
  const frame = (await pageTrace(page)).split('\n').length;
  await waitForFrames(page, frame + 10);
  const script = await recordedKeys(page);
  const keys = scriptKeys(script);
  // As on the PC, only the key pressed last repeats: the first finger's two arrows go
  // down once each, the second finger's F repeats.
  assert.deepEqual(keys.slice(0, 4).map((k) => k.key), ['<space>', '<up>', '<right>', 'f']);
  for (const key of ['<up>', '<right>']) assert.equal(keys.filter((k) => k.key === key).length, 1, key);
  const frames = keys.filter((k) => k.key === 'f').map((k) => k.frame);
  // The PC's count for the time held, within one; at 70 frames a second the second
  // press about 500 ms after the first, then 10.9 a second.
  const [least, most] = [typedIn(lifted - down) - 1, typedIn(after - before) + 1];
  assert.ok(frames.length >= least && frames.length <= most, `f typed ${frames.length} times, not ${least} to ${most}`);
  const delay = frames[1] - frames[0];
  assert.ok(delay >= 30 && delay <= 42, `f repeats after ${delay} frames`);
  for (let i = 2; i < frames.length; ++i) {
    const period = frames[i] - frames[i - 1];
    assert.ok(period >= 4 && period <= 11, `f then every ${period} frames`);
  }
  assert.equal(keys.filter((k) => !['<up>', '<right>', 'f', '<space>'].includes(k.key)).length, 0);
  const trace = await pageTrace(page);
  const native = runNative(script, {keysFile: true, frames: trace.split('\n').length - 1});
  assertSameMotion(trace, native.trace);
  await page.context().close();
});

test('after the end only Fly again and Share show, and a tap flies again', async () => {
  const page = await openPage('', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  await control(page, 'Q').tap();
  await waitForState(page, 'flying');
  await control(page, 'Q').tap();
  await control(page, 'Q').tap();
  await waitForState(page, 'ended');
  const visible = [];
  for (const element of await page.locator('button').all()) {
    if (await element.isVisible()) visible.push(await element.textContent());
  }
  assert.deepEqual(visible, ['Fly again', 'Share flight']);
  await page.tap('#screen');
  await waitForState(page, 'prompt');
  assert.equal(await page.isVisible('#turn-pad'), true, 'the controls are back for the flight');
  await page.context().close();
});
