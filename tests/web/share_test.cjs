// The page as a link and an installed app: a shared flight replays frame for
// frame what the native build flies from the same key script, a link too long
// is refused, the page flies offline after one visit and from disk, keeps only
// what it uses, and a new build of the site arrives within one reload.
'use strict';
const {test, after} = require('node:test');
const fixture = require('./page_fixture.cjs');
const {serveFolder} = require('./static_site.cjs');
const {
  assert, fs, path, siteDir, runNative, assertSameMotion, assertSameTrace, openPage, waitForState, waitForPage,
  pageTrace, recordedKeys, waitForRecorded, traceFrames, waitForFrames, scriptKeys, waitForWireframe,
} = fixture;

test('a shared flight replays on the real clock as the native build flies it, then is the user\'s', async () => {
  const first = await openPage('?trace=1');
  await waitForState(first, 'prompt');
  await first.keyboard.press('x');
  await waitForFrames(first, 10);
  for (const key of ['f', 'f', 'ArrowUp']) await first.keyboard.press(key);
  await waitForFrames(first, 40);
  for (const key of ['ArrowRight', 'a', 'NumpadAdd', '4']) await first.keyboard.press(key);
  await waitForFrames(first, 70);
  await first.click('#share');
  // The program, in its worker, hands over the flight's keys.
  await first.waitForSelector('#share-panel:not([hidden])');
  const link = await first.inputValue('#share-link');
  assert.ok(link.startsWith(`${fixture.base}?trace=1#flight=`), link);
  const script = await recordedKeys(first);
  assert.equal(decodeURIComponent(link.slice(link.indexOf('#flight=') + 8)), script);
  const keys = scriptKeys(script);
  assert.deepEqual(keys.map((k) => k.key), ['x', 'f', 'f', '<up>', '<right>', 'a', '+', '4']);
  const lastFrame = keys[keys.length - 1].frame;
  await first.context().close();

  const started = Date.now();
  const replay = await openPage('', {url: link});
  await replay.waitForSelector('#player:not([hidden])');
  assert.match(await replay.textContent('#player-frames'), new RegExp(`^Frame \\d+ of ${lastFrame}$`));
  // The page's own keys wait for the replay's end.
  await replay.keyboard.press('s');
  await replay.waitForSelector('#message:not([hidden])');
  assert.match(await replay.textContent('#message-text'), /replaying with its own keys: Take over/);
  await waitForFrames(replay, lastFrame + 30);
  assert.equal(await replay.isVisible('#player'), false, 'the player goes with the replay');
  assert.ok(Date.now() - started >= ((lastFrame / 70) * 1000) * 0.8, 'on the real clock, not at once');
  assert.match(await replay.textContent('#message-text'), /it is yours from here/);
  const trace = await pageTrace(replay);
  const native = runNative(script, {keysFile: true, frames: traceFrames(trace)});
  assertSameMotion(trace, native.trace, 'the replay and the native run');
  // Flying on, the page's keys count, and a link made now holds both.
  await replay.keyboard.press('b');
  await waitForRecorded(replay, (script) => / b$/.test(script.trim()));
  const flownOn = scriptKeys(await recordedKeys(replay));
  assert.deepEqual(flownOn.slice(0, -1), keys);
  assert.ok(flownOn[flownOn.length - 1].frame > lastFrame);
  await replay.context().close();
});

test('a link too long for a browser is refused with a message, never cut', async () => {
  const page = await openPage();
  await waitForState(page, 'prompt');
  const long = ['x', ...Array.from({length: 6000}, (_, i) => `@${i + 1} f`)].join(' ');
  await page.evaluate((script) => window.skyloomPage.shareFlight(script), long);
  assert.match(await page.textContent('#message-text'), /characters long, more than the 32000 .* not shared/);
  assert.equal(await page.isVisible('#share-panel'), false);
  await page.context().close();
});

test('after one visit the page loads and flies with no network', async () => {
  const page = await openPage('', {route: false});
  await waitForState(page, 'prompt');
  await waitForPage(page, async () => {
    await navigator.serviceWorker.ready;
    return !!navigator.serviceWorker.controller;
  });
  await page.context().setOffline(true);
  await page.reload();
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForWireframe(page);
  // Whatever the query: a scripted run offline is the native one too.
  const keys = 'x @2 f <up> @9 <left>';
  await page.goto(`${fixture.base}?keys=${encodeURIComponent(keys)}&frames=40`);
  await waitForState(page, 'traced');
  assertSameTrace(await pageTrace(page), runNative(keys, {frames: 40}).trace);
  await page.context().close();
});

test('index.html opened from disk flies', async () => {
  const file = `file://${path.resolve(siteDir)}/index.html`;
  const page = await openPage('', {route: false, url: file});
  await waitForState(page, 'prompt');
  // The worker, made from the page's own texts, runs the program from disk too.
  assert.equal(await page.evaluate(() => window.skyloomPage.programIn), 'worker');
  await page.keyboard.press('x');
  await waitForWireframe(page);
  const keys = 'x @3 f f <right>';
  await page.goto(`${file}?keys=${encodeURIComponent(keys)}&frames=30`);
  await waitForState(page, 'traced');
  assertSameTrace(await pageTrace(page), runNative(keys, {frames: 30}).trace);
  await page.context().close();
});

test('a browser without WebAssembly\'s vectors flies the build without them', async () => {
  const page = await openPage('', {init: () => {
    WebAssembly.validate = () => false;
  }});
  const loaded = [];
  page.on('request', (request) => loaded.push(path.basename(new URL(request.url()).pathname)));
  await page.reload();
  await waitForState(page, 'prompt');
  assert.ok(loaded.includes('skyloom-wasm.js') && !loaded.includes('skyloom-wasm-simd.js'), loaded.join(' '));
  await page.keyboard.press('x');
  await waitForWireframe(page);
  await page.context().close();
});

test('the page installs: a manifest with the icons drawn from the model, and keeps only what it uses', async () => {
  const page = await openPage('', {route: false});
  await waitForState(page, 'prompt');
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    return (await fetch(link.href)).json();
  });
  assert.equal(manifest.name, 'Skyloom');
  assert.equal(manifest.display, 'standalone');
  const icons = Object.fromEntries(manifest.icons.map((icon) => [icon.sizes, icon.src]));
  const top = path.resolve(__dirname, '../..');
  assert.ok(fs.readFileSync(path.join(siteDir, icons['512x512']))
      .equals(fs.readFileSync(path.join(top, 'data/icons/hicolor/512x512/apps/skyloom.png'))));
  assert.ok(fs.readFileSync(path.join(siteDir, icons.any))
      .equals(fs.readFileSync(path.join(top, 'data/icons/hicolor/scalable/apps/skyloom.svg'))));
  // The offline copy: one build, the WebAssembly this browser runs, the icon it shows.
  await waitForPage(page, async () => !!(await navigator.serviceWorker.ready).active);
  const kept = await page.evaluate(async () => {
    const names = (await caches.keys()).filter((name) => name.startsWith('skyloom-'));
    const cache = await caches.open(names[0]);
    const files = [];
    let bytes = 0;
    for (const request of await cache.keys()) {
      files.push(new URL(request.url).pathname.slice(1) || './');
      bytes += (await (await cache.match(request)).arrayBuffer()).byteLength;
    }
    return {names, files: files.sort(), bytes};
  });
  assert.equal(kept.names.length, 1, kept.names.join(' '));
  assert.deepEqual(kept.files, ['./', 'icon.svg', 'manifest.webmanifest', 'page.js', 'skyloom-wasm-simd.js', 'skyloom.js']);
  assert.ok(kept.bytes < 250 * 1024, `the offline copy is ${kept.bytes} bytes`);
  const bytes = fs.readdirSync(siteDir).reduce((n, name) => n + fs.statSync(path.join(siteDir, name)).size, 0);
  assert.ok(bytes < 400 * 1024, `the site is ${bytes} bytes`);
  await page.context().close();
});

test('a rebuilt site whose files keep their old dates: the new build within one reload, and the page says so', async () => {
  const folder = path.join(fixture.scratch, 'rebuilt-site');
  fs.cpSync(siteDir, folder, {recursive: true});
  // Every file with one old date and no caching rule: a browser may keep any of them for
  // weeks on its own heuristics.
  const server = await serveFolder(folder, {'Last-Modified': 'Mon, 01 Jan 2024 00:00:00 GMT'});
  after(() => {
    server.closeAllConnections();
    server.close();
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  const page = await openPage('', {route: false, url});
  await waitForState(page, 'prompt');
  await waitForPage(page, async () => {
    await navigator.serviceWorker.ready;
    return !!navigator.serviceWorker.controller;
  });
  await page.reload();
  await waitForState(page, 'prompt');
  // The next build: another version throughout, and a page that says which it is.
  const version = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8').match(/const version = '(\w+)'/)[1];
  for (const name of fs.readdirSync(folder).filter((n) => n.endsWith('.js'))) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, fs.readFileSync(file, 'latin1').replaceAll(version, 'nextbuild0000000'), 'latin1');
  }
  fs.appendFileSync(path.join(folder, 'page.js'), '\nwindow.siteBuild = "next";\n');
  await page.reload();
  await waitForState(page, 'prompt');
  assert.equal(await page.evaluate(() => window.siteBuild), undefined, 'this load is still the old build');
  await page.waitForFunction(() => /A new version is ready/.test(document.getElementById('message-text').textContent),
      null, {timeout: 15000});
  await page.getByRole('button', {name: 'Reload'}).click();
  await page.waitForFunction(() => window.siteBuild === 'next');
  await waitForState(page, 'prompt');
  // And it is the one kept for offline use.
  await page.context().setOffline(true);
  await page.reload();
  await waitForState(page, 'prompt');
  assert.equal(await page.evaluate(() => window.siteBuild), 'next');
  assert.equal(await page.evaluate(() => window.skyloomPage.programIn), 'worker');
  await page.context().close();
});
