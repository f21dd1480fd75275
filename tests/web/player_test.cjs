// The player of shared flights: a link's flight replays with a bar of frame
// of frames; Take over makes it the user's from that frame, Stop goes back to
// the title, a new #flight= in the same tab replays at once, Share during a
// replay shares the whole flight, and a bad link says what is wrong with a
// way to fly without it.
'use strict';
const {test} = require('node:test');
const fixture = require('./page_fixture.cjs');
const {
  assert, runNative, assertSameMotion, openPage, waitForState, pageTrace, recordedKeys, waitForRecorded, waitForFrames,
  scriptKeys,
} = fixture;

const linkTo = (script, query = '') => `${fixture.base}${query}#flight=${encodeURIComponent(script)}`;
const frame = (page) => page.evaluate(() => window.skyloomPage.frame);
const keys = async (page) => scriptKeys(await recordedKeys(page)).map((k) => k.key);

test('a long replay: its progress shows, Share gives the whole flight, and Take over makes it the user\'s', async () => {
  // Four million frames: some sixteen hours before its Q would come.
  const script = 'x @2 f f <up> @30 <left> @4000000 q';
  const page = await openPage('', {url: linkTo(script, '?trace=1')});
  await page.waitForSelector('#player:not([hidden])');
  await page.waitForFunction(() => window.skyloomPage.frame >= 40);
  assert.match(await page.textContent('#player-frames'), /^Frame \d+ of 4000000$/);
  assert.equal(await page.getAttribute('#player-progress', 'max'), '4000000');
  // Share while it replays: the link holds all of it, not only the keys replayed so far.
  await page.click('#share');
  const shared = await page.inputValue('#share-link');
  assert.equal(decodeURIComponent(shared.slice(shared.indexOf('#flight=') + 8)), script);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.click('#take-over');
  await page.waitForSelector('#player', {state: 'hidden'});
  const taken = Number((await page.textContent('#message-text')).match(/yours from frame (\d+)/)[1]);
  assert.ok(taken >= 40, `taken over at frame ${taken}`);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.keyboard.press('b');
  await waitForRecorded(page, (script) => / b$/.test(script.trim()));
  const flown = scriptKeys(await recordedKeys(page));
  assert.deepEqual(flown.map((k) => k.key), ['x', 'f', 'f', '<up>', '<left>', 'b']);
  assert.ok(flown[flown.length - 1].frame > taken);
  // Its keys from there on are the user's; the flight is the native one of the keys it got.
  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  const trace = await pageTrace(page);
  assertSameMotion(trace, runNative(await recordedKeys(page), {keysFile: true}).trace);
  await page.context().close();
});

test('Stop goes back to the title with no shared flight; a new link in the same tab replays', async () => {
  const first = 'x @2 f f <right> @3000 q';
  const page = await openPage('', {url: linkTo(first, '?trace=1')});
  await page.waitForSelector('#player:not([hidden])');
  await page.waitForFunction(() => window.skyloomPage.frame >= 10);
  await page.click('#stop-replay');
  await waitForState(page, 'prompt');
  assert.equal(await page.isVisible('#player'), false);
  assert.equal(new URL(page.url()).hash, '', 'the link\'s flight is off the address');
  assert.equal(await frame(page), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.keyboard.press('v');
  await waitForState(page, 'flying');
  await waitForFrames(page, 5);
  assert.deepEqual(await keys(page), ['v']);
  // Only the address's #flight= changes: the new flight replays from power-on.
  const second = 'x @2 f <up> @20 a @40 5 @60 q';
  await page.evaluate((hash) => {
    location.hash = hash;
  }, '#flight=' + encodeURIComponent(second));
  await page.waitForSelector('#player:not([hidden])');
  await waitForState(page, 'ended');
  assert.deepEqual(await keys(page), scriptKeys(second).map((k) => k.key));
  assertSameMotion(await pageTrace(page), runNative(second, {keysFile: true}).trace, 'the new link\'s flight');
  // After its end, another link replays too.
  await page.evaluate((hash) => {
    location.hash = hash;
  }, '#flight=' + encodeURIComponent('x @5 q'));
  await waitForState(page, 'flying');
  await waitForState(page, 'ended');
  assert.deepEqual(await keys(page), ['x', 'q']);
  await page.context().close();
});

// A link whose flight no key script can hold: said, with a way on without it.
const badLinks = [
  {name: 'a NUL byte', flight: 'x%00y', error: /token 1 'x\\x00y' .*: a key is one character or a <name>/},
  {name: 'broken escapes', flight: 'x%E0%A4%A', error: /its escapes are broken/},
  {name: 'a bad frame mark', flight: 'x%20@0%20f', error: /token 2 '@0' .*: a frame mark is @N with N from 1/},
  {name: 'a byte beyond ASCII', flight: 'x%20%C3%A9', error: /token 2 '\\xc3\\xa9' .*: a key is one character/},
];
for (const {name, flight, error} of badLinks) {
  test(`a link with ${name} is refused, with a way to fly without it`, async () => {
    const page = await openPage('', {url: `${fixture.base}#flight=${flight}`});
    await waitForState(page, 'bad-link');
    const said = await page.textContent('#message-text');
    assert.match(said, /^This link's flight cannot be replayed: /);
    assert.match(said, error);
    await page.getByRole('button', {name: 'Fly without it'}).click();
    await waitForState(page, 'prompt');
    assert.equal(await page.isVisible('#message'), false);
    assert.equal(new URL(page.url()).hash, '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('x');
    await waitForState(page, 'flying');
    await page.context().close();
  });
}

test('a bad link opened in a tab under way is said, and the flight goes on', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForFrames(page, 5);
  await page.evaluate(() => {
    location.hash = '#flight=x%00';
  });
  await page.waitForSelector('#message:not([hidden])');
  assert.match(await page.textContent('#message-text'), /^This link's flight cannot be replayed: /);
  const before = await frame(page);
  await page.waitForFunction((f) => window.skyloomPage.frame > f + 10, before);
  await page.getByRole('button', {name: 'Fly without it'}).click();
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'flying');
  assert.deepEqual(await keys(page), ['x']);
  await page.context().close();
});
