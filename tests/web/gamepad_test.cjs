// A gamepad in the page: a stand-in for navigator.getGamepads, a pad of the
// standard mapping whose buttons and sticks the test moves, flies the craft
// by the gamepad rules the window follows too, and the flight is the native
// one of the keys it typed.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, assertSameMotion, openPage, waitForState, pageTrace, recordedKeys, scriptKeys,
} = require('./page_fixture.cjs');

// Before the page's own scripts: one pad, all let go, that window.pad moves.
function fakeGamepad() {
  const pad = {
    id: 'stand-in pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
    axes: [0, 0, 0, 0],
  };
  window.pad = {
    press(i, value = 1) {
      pad.buttons[i] = {pressed: value > 0.5, touched: value > 0, value};
    },
    release(i) {
      pad.buttons[i] = {pressed: false, touched: false, value: 0};
    },
    axis(i, value) {
      pad.axes[i] = value;
    },
  };
  navigator.getGamepads = () => [pad, null, null, null];
}

test('a gamepad flies the craft: buttons, d-pad, sticks and triggers, then Start with Back quits', async () => {
  const page = await openPage('?trace=1', {init: fakeGamepad});
  await waitForState(page, 'prompt');
  const pad = (method, ...args) => page.evaluate(([m, a]) => window.pad[m](...a), [method, args]);
  const tap = async (i, value) => {
    await pad('press', i, value);
    await page.waitForTimeout(150);
    await pad('release', i);
    await page.waitForTimeout(150);
  };
  await tap(0);  // A: F, which also starts the flight
  await waitForState(page, 'flying');
  await pad('press', 15);  // the d-pad's right, held
  await page.waitForTimeout(1300);
  await pad('release', 15);
  await page.waitForTimeout(150);
  await pad('axis', 2, -1);  // the right stick to the left: drift left
  await page.waitForTimeout(150);
  await pad('axis', 2, 0);
  await page.waitForTimeout(150);
  await pad('axis', 1, -0.9);  // the left stick up
  await page.waitForTimeout(150);
  await pad('axis', 1, 0);
  await page.waitForTimeout(150);
  await tap(5);  // RB: A, follow
  await tap(6, 1);  // LT: keypad -, drift forward
  await tap(3);  // Y: C, stop turning
  await pad('press', 8);  // Back and Start: quit
  await pad('press', 9);
  await waitForState(page, 'ended');
  const script = await recordedKeys(page);
  const keys = scriptKeys(script).map((k) => k.key);
  const rights = keys.filter((key) => key === '<right>').length;
  assert.ok(rights >= 8 && rights <= 11, `the held d-pad typed ${rights} arrows`);
  assert.deepEqual(keys.filter((key) => key !== '<right>'), ['f', '4', '<up>', 'a', '-', 'c', '<esc>']);
  assertSameMotion(await pageTrace(page), runNative(script, {keysFile: true}).trace);
  await page.context().close();
});
