// The page's CPU use at 70 Hz in Debian's headless Chromium, with the touch
// controls shown and hidden, during a flight that changes every picture.
// Prints a markdown table on standard output.
// Usage: node web_cpu.cjs SITE_DIR   (SKYLOOM_WEB_MODULES: playwright-core's folder)
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {createRequire} = require('node:module');

const site = path.resolve(process.argv[2] || '');
const modules = process.env.SKYLOOM_WEB_MODULES || __dirname;
const {chromium, devices} = createRequire(path.join(path.resolve(modules), 'package.json'))('playwright-core');
const seconds = Number(process.env.SKYLOOM_WEB_BENCH_SECONDS || 10);
// Follow mode keeps the craft in view while it turns and flies: every frame
// changes the picture.
const flight = 'x @2 a f <up> <left>';
const clockTicks = 100;  // USER_HZ: /proc's CPU times are in these
let browserPid = 0;

function serve(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png',
    '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json'};
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname;
    const file = path.join(folder, name === '/' ? 'index.html' : path.normalize(name));
    fs.readFile(file, (error, body) => {
      if (error) return response.writeHead(404).end();
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      response.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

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

async function measure(browser, base, {device, viewport, touch, query = ''}) {
  const context = await browser.newContext(device ? devices[device] : {viewport});
  const page = await context.newPage();
  await page.goto(`${base}${query}#flight=${encodeURIComponent(flight)}`);
  await page.waitForFunction(() => document.body.dataset.state === 'flying');
  const shown = await page.evaluate(() => !document.getElementById('touch').hidden);
  if (shown !== touch) await page.click('#touch-toggle');
  await page.waitForTimeout(2000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const sample = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    const metric = Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    const counts = await page.evaluate(() => [Module._skyloom_frame(), Module._skyloom_pictures_drawn(),
      performance.now()]);
    return {task: metric.TaskDuration, frames: counts[0], pictures: counts[1], at: counts[2] / 1000,
      ticks: treeTicks(browserPid)};
  };
  const before = await sample();
  await page.waitForTimeout(seconds * 1000);
  const after = await sample();
  const wall = after.at - before.at;
  const canvas = await page.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
  await context.close();
  return {
    canvas: `${canvas[0]} x ${canvas[1]}`,
    mainThread: (100 * (after.task - before.task)) / wall,
    processes: (100 * (after.ticks - before.ticks)) / clockTicks / wall,
    frames: (after.frames - before.frames) / wall,
    pictures: (after.pictures - before.pictures) / wall,
  };
}

(async () => {
  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}/`;
  // launchServer, not launch: it tells the browser's process, whose tree is measured.
  const launched = await chromium.launchServer({
    executablePath: process.env.SKYLOOM_CHROMIUM || '/usr/bin/chromium', headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  browserPid = launched.process().pid;
  const browser = await chromium.connect(launched.wsEndpoint());
  const cases = [
    {name: 'phone, landscape (Pixel 7): touch shown', device: 'Pixel 7 landscape', touch: true},
    {name: 'phone, landscape (Pixel 7): touch hidden', device: 'Pixel 7 landscape', touch: false},
    {name: 'phone, portrait (Pixel 7): touch shown', device: 'Pixel 7', touch: true},
    {name: 'phone, portrait (Pixel 7): touch hidden', device: 'Pixel 7', touch: false},
    {name: 'desktop 1024 x 800: touch shown', viewport: {width: 1024, height: 800}, touch: true},
    {name: 'desktop 1024 x 800: touch hidden', viewport: {width: 1024, height: 800}, touch: false},
    // The peer: the picture at its own 640 x 350, scaled by the browser.
    {name: 'desktop 1024 x 800: touch hidden, ?scaling=nearest', viewport: {width: 1024, height: 800},
      touch: false, query: '?scaling=nearest'},
  ];
  console.log('| page | canvas (device pixels) | main thread: CPU | Chromium: CPU | frames a second | pictures a second |');
  console.log('|---|---|---:|---:|---:|---:|');
  for (const c of cases) {
    const r = await measure(browser, base, c);
    console.log(`| ${c.name} | ${r.canvas} | ${r.mainThread.toFixed(1)}% | ${r.processes.toFixed(1)}% | ` +
        `${r.frames.toFixed(1)} | ${r.pictures.toFixed(1)} |`);
  }
  await browser.close();
  await launched.close();
  server.close();
  console.log();
  console.log(`A ${seconds}-second shared flight ("${flight}") at 70 Hz in headless Chromium (software`);
  console.log('drawing); CPU as a share of one core: the page\'s main thread (Chromium\'s TaskDuration),');
  console.log('and every Chromium process together (renderer, compositor, browser). A picture is a');
  console.log('retrace at which the canvas changed.');
})().catch((error) => {
  console.error(`web_cpu: ${error.message}`);
  process.exit(1);
});
