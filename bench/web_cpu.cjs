// The page's CPU use at 70 Hz in Debian's headless Chromium (WebGL2 by
// SwiftShader, the GPU in software): the GPU drawing against the 2D canvas in
// the same run at a 1376 x 1032 canvas, in a flight that changes every
// picture and where nothing changes (the start prompt, a pause, after the
// end), each the median of a few runs taken in turn; then, drawn on the GPU,
// a table per device of the picture's size, the share of its lit pixels that
// reach the screen exactly, and the CPU in flight and paused. CPU is the
// time the thread ran (Chromium's ThreadTime), which a busy machine does not
// inflate as it does the tasks' wall-clock time (TaskDuration, also shown).
// Prints markdown on standard output.
// Usage: node web_cpu.cjs SITE_DIR   (SKYLOOM_WEB_MODULES: playwright-core's folder)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {createRequire} = require('node:module');
const {readPng} = require('../tests/web/png.cjs');
const {letterbox, exactShare} = require('../tests/web/screen_match.cjs');
const {serveFolder} = require('../tests/web/static_site.cjs');

const site = path.resolve(process.argv[2] || '');
const modules = process.env.SKYLOOM_WEB_MODULES || __dirname;
const {chromium, devices} = createRequire(path.join(path.resolve(modules), 'package.json'))('playwright-core');
const seconds = Number(process.env.SKYLOOM_WEB_BENCH_SECONDS || 6);
const rounds = Number(process.env.SKYLOOM_WEB_BENCH_ROUNDS || 3);
// Follow mode keeps the craft in view while it turns and flies: every frame
// changes the picture.
const flight = 'x @2 a f <up> <left>';
const clockTicks = 100;  // USER_HZ: /proc's CPU times are in these
let browserPid = 0;

// User and system time of a process and all its descendants, in clock ticks.
function treeTicks(root) {
  const parents = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {}
  }
  let total = 0;
  for (const [pid, time] of ticks) {
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === root) {
        total += time;
        break;
      }
      if (!parents.has(p)) break;
    }
  }
  return total;
}

const stateIs = (page, state) => page.waitForFunction((s) => document.body.dataset.state === s, state, {timeout: 20000});

// Main-thread and all-Chromium CPU over `seconds`, with the frames and pictures as the
// program last reported them, at the time it reported them.
async function sample(page, cdp) {
  const {metrics} = await cdp.send('Performance.getMetrics');
  const metric = Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  const counts = await page.evaluate(() => [window.skyloomPage.frame, window.skyloomPage.pictures,
    window.skyloomPage.reportedAt, performance.now()]);
  return {task: metric.TaskDuration, thread: metric.ThreadTime, frames: counts[0], pictures: counts[1],
    reportedAt: counts[2] / 1000, at: counts[3] / 1000, ticks: treeTicks(browserPid)};
}
async function measure(page, cdp) {
  await page.waitForTimeout(1500);
  const before = await sample(page, cdp);
  await page.waitForTimeout(seconds * 1000);
  const after = await sample(page, cdp);
  const wall = after.at - before.at;
  // Where nothing changes the program reports nothing new: no frames, no pictures.
  const reported = after.reportedAt - before.reportedAt;
  const rate = (key) => (reported > 0 ? (after[key] - before[key]) / reported : 0);
  return {
    mainThread: (100 * (after.thread - before.thread)) / wall,
    tasks: (100 * (after.task - before.task)) / wall,
    processes: (100 * (after.ticks - before.ticks)) / clockTicks / wall,
    frames: rate('frames'),
    pictures: rate('pictures'),
  };
}

// Brings the page to a state: in flight (the shared flight, then the user's), at the
// start prompt, paused in flight, or after the end.
async function reach(page, base, query, state) {
  if (state === 'prompt') {
    await page.goto(`${base}${query}`);
    await stateIs(page, 'prompt');
    return;
  }
  await page.goto(`${base}${query}#flight=${encodeURIComponent(flight)}`);
  await stateIs(page, 'flying');
  // Past the replay of the shared flight's keys.
  await page.waitForFunction(() => window.skyloomPage.frame > 10);
  if (state === 'paused') {
    await page.keyboard.press('Pause');
    await stateIs(page, 'paused');
  } else if (state === 'ended') {
    await page.keyboard.press('q');
    await stateIs(page, 'ended');
  }
}

// A desktop window in a state, its canvas exactly width x height: as wide, and as tall as
// the page's buttons and messages leave it.
async function desktopOf(browser, base, query, state, width, height) {
  const context = await browser.newContext({viewport: {width, height: height + 80}});
  const page = await context.newPage();
  await reach(page, base, query, state);
  for (let tries = 0; tries < 4; ++tries) {
    const stage = await page.evaluate(() => document.getElementById('stage').clientHeight);
    const viewport = page.viewportSize();
    await page.setViewportSize({width, height: viewport.height + height - stage});
  }
  await page.waitForFunction(([w, h]) => {
    const size = window.skyloomPage.canvasSize;
    return size.width === w && size.height === h;
  }, [width, height]);
  return {context, page};
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function canvasOf(page) {
  return page.evaluate(() => ({...window.skyloomPage.canvasSize, drawing: window.skyloomPage.drawing}));
}

// The share of the canvas's lit pixels that reach the screen exactly.
async function exactOnScreen(page) {
  const drawn = await page.evaluate(async () => {
    const canvas = document.getElementById('screen');
    const rect = canvas.getBoundingClientRect();
    return {...await window.skyloomPage.readPicture(), x: rect.left * devicePixelRatio, y: rect.top * devicePixelRatio};
  });
  const expected = {width: drawn.width, height: drawn.height, rgba: Buffer.from(drawn.data, 'base64')};
  const screen = readPng(await page.screenshot({scale: 'device', caret: 'initial'}), [2, 6]);
  return exactShare(screen, expected, {x: Math.round(drawn.x), y: Math.round(drawn.y)});
}

const percent = (x) => `${x.toFixed(1)}%`;

(async () => {
  const server = await serveFolder(site);
  const base = `http://127.0.0.1:${server.address().port}/`;
  // launchServer, not launch: it tells the browser's process, whose tree is measured.
  const launched = await chromium.launchServer({
    executablePath: process.env.SKYLOOM_CHROMIUM || '/usr/bin/chromium', headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  browserPid = launched.process().pid;
  const browser = await chromium.connect(launched.wsEndpoint());

  // The GPU drawing against the 2D canvas, at one canvas size, in every state: each the
  // median of a few runs, the two ways taken in turn.
  console.log('| page | drawing | canvas (device pixels) | state | main thread: CPU | main thread: tasks | Chromium: CPU | frames a second | pictures a second |');
  console.log('|---|---|---|---|---:|---:|---:|---:|---:|');
  for (const state of ['flight', 'prompt', 'paused', 'ended']) {
    const found = {webgl: [], '2d': []};
    let canvas = null;
    for (let round = 0; round < rounds; ++round) {
      for (const [drawing, query] of [['webgl', ''], ['2d', '?renderer=2d']]) {
        const {context, page} = await desktopOf(browser, base, query, state, 1376, 1032);
        const cdp = await context.newCDPSession(page);
        await cdp.send('Performance.enable');
        canvas = await canvasOf(page);
        if (canvas.drawing !== drawing) throw new Error(`the page draws with ${canvas.drawing}, not ${drawing}`);
        found[drawing].push(await measure(page, cdp));
        await context.close();
      }
    }
    for (const drawing of ['webgl', '2d']) {
      const of = (key) => median(found[drawing].map((r) => r[key]));
      console.log(`| desktop | ${drawing} | ${canvas.width} x ${canvas.height} | ${state} | ${percent(of('mainThread'))} | ` +
          `${percent(of('tasks'))} | ${percent(of('processes'))} | ${of('frames').toFixed(1)} | ${of('pictures').toFixed(1)} |`);
    }
  }
  // What a page costs that does nothing but wake at 70 Hz, as the flight's retraces do.
  const wakes = [];
  for (let round = 0; round < rounds; ++round) {
    const context = await browser.newContext({viewport: {width: 1376, height: 1112}});
    const page = await context.newPage();
    await page.goto('about:blank');
    await page.setContent(`<body data-state="flying"><script>
      let frame = 0;
      let next = performance.now();
      let at = performance.now();
      window.skyloomPage = {get frame() { return frame; }, pictures: 0, get reportedAt() { return at; }};
      (function wake() { frame += 1; at = performance.now(); next += 1000 / 70; setTimeout(wake, Math.max(0, next - at)); })();
      </script></body>`);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    wakes.push(await measure(page, cdp));
    await context.close();
  }
  const wake = (key) => median(wakes.map((r) => r[key]));
  console.log(`| a page that only wakes at 70 Hz | none | - | flight | ${percent(wake('mainThread'))} | ${percent(wake('tasks'))} | ` +
      `${percent(wake('processes'))} | ${wake('frames').toFixed(1)} | 0.0 |`);
  console.log();
  console.log(`Each the median of ${rounds} measures of ${seconds} seconds at 70 Hz, the two ways in turn, after a second and a`);
  console.log(`half to settle; "flight" is a shared flight ("${flight}") whose picture changes at every frame.`);
  console.log('CPU as a share of one core: the page\'s main thread, the time it ran (ThreadTime) and its tasks\'');
  console.log('wall-clock time (TaskDuration), and every Chromium process together (renderer with the worker');
  console.log('that runs the program and draws, GPU process with SwiftShader, browser). A picture is a retrace at');
  console.log('which the canvas changed. The last row is a page that does nothing but wake at 70 Hz, as the');
  console.log('program does at its retraces: what the main thread spends when the program runs there.');

  // Devices, drawn on the GPU with their touch controls as they come.
  const iPhoneLandscape = {top: 0, left: 47, right: 47, bottom: 21};
  const cases = [
    {name: 'desktop 1280 x 800, 1x', options: {viewport: {width: 1280, height: 800}}},
    {name: 'laptop 1229 x 691, 1.25x', options: {viewport: {width: 1229, height: 691}, deviceScaleFactor: 1.25}},
    {name: 'laptop 1280 x 720, 1.5x', options: {viewport: {width: 1280, height: 720}, deviceScaleFactor: 1.5}},
    {name: 'iPad (gen 7) landscape', device: 'iPad (gen 7) landscape'},
    {name: 'iPad (gen 7)', device: 'iPad (gen 7)'},
    {name: 'Pixel 7', device: 'Pixel 7'},
    {name: 'Pixel 7 landscape', device: 'Pixel 7 landscape'},
    {name: 'iPhone 13', device: 'iPhone 13'},
    {name: 'iPhone 13 landscape, safe areas', device: 'iPhone 13 landscape', safeArea: iPhoneLandscape},
    {name: 'iPhone SE landscape', device: 'iPhone SE landscape'},
  ];
  console.log();
  console.log('| device | pixel ratio | layout | picture (CSS pixels) | share of the height | canvas (device pixels) | exact on the screen | main thread: in flight | main thread: paused |');
  console.log('|---|---:|---|---|---:|---|---:|---:|---:|');
  for (const c of cases) {
    const context = await browser.newContext(c.device ? devices[c.device] : c.options);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    if (c.safeArea) await cdp.send('Emulation.setSafeAreaInsetsOverride', {insets: c.safeArea});
    await cdp.send('Performance.enable');
    await reach(page, base, '', 'flight');
    const flying = await measure(page, cdp);
    const shown = await page.evaluate(() => {
      return {...window.skyloomPage.canvasSize, ratio: devicePixelRatio, layout: window.skyloomPage.layout.split(' ')[0],
        viewport: innerHeight};
    });
    const picture = letterbox(shown.width, shown.height);
    await page.keyboard.press('Pause');
    await stateIs(page, 'paused');
    const paused = await measure(page, cdp);
    // The picture stands still while paused: the screen against the canvas.
    const exact = await exactOnScreen(page);
    await context.close();
    const css = (n) => Math.round((n / shown.ratio) * 10) / 10;
    console.log(`| ${c.name} | ${shown.ratio} | ${shown.layout} | ${css(picture.width)} x ${css(picture.height)} | ` +
        `${percent((100 * picture.height) / shown.ratio / shown.viewport)} | ${shown.width} x ${shown.height} | ` +
        `${percent(100 * exact.share)} | ${percent(flying.mainThread)} | ${percent(paused.mainThread)} |`);
  }
  console.log();
  console.log(`Drawn on the GPU, with the touch controls shown on touch screens; one measure of ${seconds} seconds each.`);
  console.log('Exact on the screen: the share of the canvas\'s lit pixels that a device-pixel screenshot shows unchanged');
  console.log('(a browser resampling the canvas leaves few; controls over the picture cover some). Layout: the touch');
  console.log('controls on both sides of the picture (sides), in one column (side), below it, see-through over its');
  console.log('edges (over), or none.');
  await browser.close();
  await launched.close();
  server.close();
})().catch((error) => {
  console.error(`web_cpu: ${error.message}`);
  process.exit(1);
});
