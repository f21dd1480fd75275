// The picture at every pixel ratio phones, tablets and desktops have: the
// canvas holds exactly the device pixels it covers, so the screen shows what
// was drawn; drawn on the GPU (WebGL2, here by SwiftShader) it is the native
// sharp scaler's picture at that size, as the 2D canvas's is; and nothing is
// drawn while nothing changes.
'use strict';
const {test} = require('node:test');
const {
  assert, runNative, openPage, waitForState, canvasPicture, sharpCanvas, screenPicture, exactShare,
} = require('./page_fixture.cjs');

const keys = 'x @2 <up> @20 <right>';
let emulated;
const emulatedScreen = () => (emulated ||= runNative(keys, {frames: 60, shots: ['end']}).pictures[0]);

const ratios = [
  {ratio: 1, contextOptions: {viewport: {width: 1024, height: 768}, deviceScaleFactor: 1}},
  {ratio: 1.25, contextOptions: {viewport: {width: 1229, height: 691}, deviceScaleFactor: 1.25}},
  {ratio: 1.5, contextOptions: {viewport: {width: 1280, height: 720}, deviceScaleFactor: 1.5}},
  {ratio: 2, device: 'iPad (gen 7) landscape'},
  {ratio: 2, device: 'iPad (gen 7)'},
  {ratio: 2.625, device: 'Pixel 7'},
  {ratio: 3, device: 'iPhone 13'},
];
const cases = [
  ...ratios.map((r) => ({...r, drawing: 'webgl'})),
  // A picture smaller than the screen: three and four emulated pixels to a device pixel.
  {ratio: 1, contextOptions: {viewport: {width: 360, height: 330}, deviceScaleFactor: 1}, drawing: 'webgl', small: true},
  // The page without the GPU draws with the same scaler, compiled into the page.
  ...ratios.filter((r) => r.ratio === 1.25 || r.ratio === 2.625).map((r) => ({...r, drawing: '2d'})),
  // A browser whose workers cannot draw into the page's canvas: WebGL2 on the page, with
  // the program there too.
  {...ratios[1], drawing: 'webgl', onPage: true},
];
// A browser without OffscreenCanvas, as far as the page can tell.
const noCanvasInWorkers = () => {
  delete HTMLCanvasElement.prototype.transferControlToOffscreen;
};
for (const {ratio, device, contextOptions, drawing, small, onPage} of cases) {
  const where = `${device || (small ? 'a small window' : 'desktop')}${onPage ? ', no canvas in a worker' : ''}`;
  test(`at ${ratio} device pixels a CSS pixel (${where}, ${drawing}): the screen shows the sharp scaler's picture`, async (t) => {
    const query = `?keys=${encodeURIComponent(keys)}&frames=60${drawing === '2d' ? '&renderer=2d' : ''}`;
    const page = await openPage(query, {device, contextOptions, init: onPage ? noCanvasInWorkers : undefined});
    await waitForState(page, 'traced');
    assert.equal(await page.evaluate(() => window.skyloomPage.drawing), drawing);
    // Off the page's own thread, the program and its drawing, where the browser can.
    const inWorker = drawing === 'webgl' && !onPage;
    assert.equal(await page.evaluate(() => window.skyloomPage.programIn), inWorker ? 'worker' : 'page');
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const rect = canvas.getBoundingClientRect();
      return {x: rect.left, y: rect.top, ...window.skyloomPage.canvasSize, ratio: devicePixelRatio};
    });
    assert.equal(box.ratio, ratio);
    const expected = sharpCanvas(emulatedScreen(), box.width, box.height);
    const {picture} = expected;
    assert.ok(Math.abs(picture.width * 3 - picture.height * 4) <= 4, `${picture.width} x ${picture.height} is 4:3`);
    // The canvas is the picture but for a few device pixels that whole ones leave over.
    assert.ok(box.width - picture.width < 64 && box.height - picture.height < 64, `${box.width} x ${box.height}`);
    // The canvas holds the native scaler's picture, every channel of every pixel.
    const drawn = await canvasPicture(page);
    assert.equal(drawn.width, box.width);
    let worst = 0;
    for (let i = 0; i < drawn.rgba.length; i += 4) {
      for (let c = 0; c < 3; ++c) worst = Math.max(worst, Math.abs(drawn.rgba[i + c] - expected.rgba[i + c]));
    }
    assert.ok(worst <= 1, `a canvas pixel is ${worst} levels from the native scaler's`);
    // And the screen shows the canvas as it is.
    const screen = await screenPicture(page);
    const found = exactShare(screen, expected, {x: Math.round(box.x * ratio), y: Math.round(box.y * ratio)});
    const said = `${(found.share * 100).toFixed(1)}% of ${found.lit} lit pixels reach the screen exactly (worst ${found.worst})`;
    t.diagnostic(`canvas ${box.width} x ${box.height}, picture ${picture.width} x ${picture.height}: ${said}`);
    assert.ok(found.share >= 0.99, said);
    await page.context().close();
  });
}

test('nothing is drawn while nothing changes', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  assert.equal(await page.evaluate(() => window.skyloomPage.drawing), 'webgl');
  const draws = () => page.evaluate(() => window.skyloomPage.gpuDraws());
  const frames = () => page.evaluate(() => window.skyloomPage.frame);
  // At the prompt: the picture stands, and so does the program (once the title is drawn).
  await page.waitForFunction(() => /Press any key/.test(document.getElementById('screen-text').textContent));
  await canvasPicture(page);
  const atPrompt = await draws();
  await page.waitForFunction(() => new Promise((resolve) => setTimeout(() => resolve(true), 300)));
  assert.equal(await draws(), atPrompt, 'no drawing at the prompt');
  // In flight with the craft standing still, only the rate text ever changes.
  await page.keyboard.press('x');
  await page.waitForFunction(() => window.skyloomPage.frame >= 30);
  const from = {draws: await draws(), frame: await frames()};
  await page.waitForFunction((f) => window.skyloomPage.frame >= f + 140, from.frame);
  const drawn = (await draws()) - from.draws;
  assert.ok(drawn <= 140 / 20 + 1, `${drawn} drawings in 140 frames of a craft standing still`);
  await page.context().close();
});
