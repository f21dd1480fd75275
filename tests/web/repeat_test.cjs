// A key held in the page repeats as the PC's keyboard repeated it (the press,
// then a repeat after 500 ms and 10.9 a second after that), whatever the
// browser's own repeat: the keyboard's keys from their keydown and keyup, the
// touch controls from the finger going down and up. A page that loses the
// keyboard lets every held key go. The repeats are typed keys in the record,
// so that the flight replays the same.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, assertSameMotion, openPage, waitForState, pageTrace, recordedKeys, waitForRecorded, waitForFrames,
  scriptKeys, traceFrames, typedIn,
} = require('./page_fixture.cjs');

const upArrows = (trace) => trace.split('\n').filter((line) => line.includes('"key":[0,72]')).length;
const typed = async (page, key) => scriptKeys(await recordedKeys(page)).filter((k) => k.key === key).length;

const arrow = (name, code) => ({key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code});
const up = arrow('ArrowUp', 38);
const left = arrow('ArrowLeft', 37);

// Holds a key or a finger for two seconds: `press` puts it down, `repeat` (if any) is
// what the browser sends while it is held, `lift` lets it go. The count of up arrows the
// flight read must be the PC's for the time it was held, within one: at least for the
// time from the end of the press to the start of the lift, at most from the start of
// one to the end of the other.
async function holdTwoSeconds(page, {press, repeat, lift}) {
  await waitForState(page, 'flying');
  await waitForFrames(page, 5);
  const before = Date.now();
  await press();
  const down = Date.now();
  // A duration, not a wait: the key is held this long, and what it types is the check.
  // The browser's own repeats come 40 times a second meanwhile.
  while (Date.now() - down < 2000) {
    await new Promise((resolve) => setTimeout(resolve, 25));
    if (repeat) await repeat();
  }
  const lifted = Date.now();
  await lift();
  const after = Date.now();
  // Every key typed is read, one a frame.
  await waitForFrames(page, traceFrames(await pageTrace(page)) + 25);
  const least = typedIn(lifted - down) - 1;
  const most = typedIn(after - before) + 1;
  const trace = await pageTrace(page);
  const count = upArrows(trace);
  assert.ok(count >= least && count <= most,
      `held ${lifted - down} to ${after - before} ms, it typed ${count} arrows, not ${least} to ${most}`);
  assert.equal(await typed(page, '<up>'), count, 'the record holds every repeat as a typed key');
  // The same keys give the same flight natively: the record replays it.
  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  assertSameMotion(await pageTrace(page), runNative(await recordedKeys(page), {keysFile: true}).trace);
}

test('an arrow held 2 s, with the browser repeating it 40 times a second, types the PC\'s count', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  const cdp = await page.context().newCDPSession(page);
  await holdTwoSeconds(page, {
    press: () => cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...up}),
    repeat: () => cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', autoRepeat: true, ...up}),
    lift: () => cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', ...up}),
  });
  await page.context().close();
});

test('the turn pad\'s up held 2 s types the PC\'s count', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7 landscape'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  const cdp = await page.context().newCDPSession(page);
  const pad = await page.locator('#turn-pad').boundingBox();
  const finger = {x: pad.x + pad.width / 2, y: pad.y + pad.height * 0.15, id: 1};
  await holdTwoSeconds(page, {
    press: () => cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [finger]}),
    lift: () => cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []}),
  });
  await page.context().close();
});

// The ways a page loses the keyboard: its window loses the focus, or it is hidden.
const losses = [
  {name: 'the window loses the focus', lose: () => window.dispatchEvent(new Event('blur'))},
  {name: 'the page is hidden', lose: () => {
    Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
    document.dispatchEvent(new Event('visibilitychange'));
  }},
];
for (const {name, lose} of losses) {
  test(`a held arrow stops repeating when ${name}, though the browser goes on repeating it`, async () => {
    const page = await openPage('?trace=1');
    await waitForState(page, 'prompt');
    await page.keyboard.press('x');
    await waitForState(page, 'flying');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...left});
    await waitForRecorded(page, (script) => script.split('<left>').length > 3);
    await page.evaluate(lose);
    await waitForFrames(page, traceFrames(await pageTrace(page)) + 10);
    const typedBefore = await typed(page, '<left>');
    for (let i = 0; i < 20; ++i) await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', autoRepeat: true, ...left});
    // Well past the next repeats the arrow would have typed.
    await waitForFrames(page, traceFrames(await pageTrace(page)) + 70);
    assert.equal(await typed(page, '<left>'), typedBefore);
    await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', ...left});
    await page.context().close();
  });
}
