// The page's Record button: a WebM video of the emulated screen through the
// sharp scaler at 1280 x 960, whatever the page does meanwhile (a resize, a
// turn of the phone), a frame whenever the picture changes, at its retrace;
// the title and the farewell as the native video holds them; and a recorder
// that fails says so and leaves the flight alone.
'use strict';
const childProcess = require('node:child_process');
const {test} = require('node:test');
const {
  assert, path, scratch, runNative, openPage, waitForState, waitForFrames, sharpPicture,
} = require('./page_fixture.cjs');

function probe(file) {
  const run = childProcess.spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
    'stream=codec_name,width,height:frame=pts_time', '-of', 'json', file], {encoding: 'utf8', maxBuffer: 1 << 26});
  assert.equal(run.status, 0, run.stderr);
  const found = JSON.parse(run.stdout);
  return {...found.streams[0], times: found.frames.map((f) => Number(f.pts_time))};
}

// Frame `index` of the video as RGBA.
function videoFrame(file, index, width, height) {
  const run = childProcess.spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${index})`,
    '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'], {maxBuffer: width * height * 4 + 1024});
  assert.equal(run.status, 0, String(run.stderr));
  return run.stdout;
}

// The mean difference of two pictures a channel: VP9 is not exact, a wrong picture is far off.
function meanDifference(a, b) {
  let sum = 0;
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 3; ++c) sum += Math.abs(a[i + c] - b[i + c]);
    count += 3;
  }
  return sum / count;
}

async function saved(download) {
  assert.match(download.suggestedFilename(), /^skyloom-[0-9-]+\.webm$/);
  const file = path.join(scratch, `${Math.random().toString(36).slice(2)}-${download.suggestedFilename()}`);
  await download.saveAs(file);
  return file;
}

const recorderCount = (page) => page.evaluate(() => window.skyloomPage.recorder);
const clickRecord = (page) => page.evaluate(() => document.getElementById('record').click());

test('Record across a resize and a turn of the phone: 1280 x 960 throughout, and the flight goes on', async () => {
  const page = await openPage('?trace=1', {device: 'Pixel 7'});
  await waitForState(page, 'prompt');
  await page.tap('#screen');
  await waitForFrames(page, 5);
  for (const key of ['f', 'ArrowLeft', 'a']) await page.keyboard.press(key);
  await clickRecord(page);
  assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
  const frames = async () => (await page.evaluate(() => window.skyloomPage.trace)).split('\n').length - 1;
  await waitForFrames(page, (await frames()) + 70);
  await page.setViewportSize({width: 839, height: 412});  // turned to landscape
  await waitForFrames(page, (await frames()) + 70);
  await page.setViewportSize({width: 300, height: 500});  // and a window made small
  await waitForFrames(page, (await frames()) + 70);
  await page.setViewportSize({width: 412, height: 839});
  await waitForFrames(page, (await frames()) + 70);
  const download = page.waitForEvent('download');
  await clickRecord(page);
  const file = await saved(await download);
  const video = probe(file);
  assert.equal(video.codec_name, 'vp9');
  assert.deepEqual([video.width, video.height], [1280, 960]);
  const counts = await recorderCount(page);
  assert.equal(video.times.length, counts.encoded, 'every frame encoded is in the file');
  assert.ok(counts.encoded >= counts.given * 0.98, `${counts.encoded} of ${counts.given} pictures encoded`);
  assert.ok(counts.given >= 270, `${counts.given} pictures for some 280 frames of a turning craft`);
  assert.equal(await page.isVisible('#message'), false, 'nothing went wrong');
  // The flight never stopped.
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'flying');
  await waitForFrames(page, (await frames()) + 10);
  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  await page.context().close();
});

test('Record at the title: a file with the title in it', async () => {
  const [title] = runNative('x', {frames: 1, shots: ['0']}).pictures;
  const page = await openPage();
  await waitForState(page, 'prompt');
  await clickRecord(page);
  const download = page.waitForEvent('download');
  await clickRecord(page);
  const file = await saved(await download);
  const video = probe(file);
  assert.ok(video.times.length >= 1);
  const difference = meanDifference(videoFrame(file, 0, 1280, 960), sharpPicture(title, 1280, 960).rgba);
  assert.ok(difference < 6, `the video's title is ${difference.toFixed(1)} levels from the native title`);
  await page.context().close();
});

test('Record to the end: the farewell held two seconds, as the native video holds it', async () => {
  const [farewell] = runNative('x @1 q', {shots: ['end']}).pictures;
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForFrames(page, 5);
  await page.keyboard.press('f');
  await clickRecord(page);
  await waitForFrames(page, 40);
  const download = page.waitForEvent('download');
  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  const file = await saved(await download);
  const video = probe(file);
  const [shown, last] = video.times.slice(-2);
  assert.ok(Math.abs(last - shown - 139 / 70) < 0.02, `the farewell from ${shown} s to ${last} s`);
  const difference = meanDifference(videoFrame(file, video.times.length - 1, 1280, 960), sharpPicture(farewell, 1280, 960).rgba);
  assert.ok(difference < 6, `the video's last frame is ${difference.toFixed(1)} levels from the farewell`);
  assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'false');
  await page.context().close();
});

// Before the page's scripts: an encoder that takes five frames, then fails, having
// given out nothing.
function failingEncoder() {
  window.VideoEncoder = class {
    constructor({error}) {
      this.error = error;
      this.encodeQueueSize = 0;
      this.taken = 0;
    }
    configure() {}
    encode() {
      if (++this.taken > 5) throw new Error('the encoder broke');
    }
    async flush() {}
    close() {}
  };
}

test('a recorder that fails ends the recording with a message, offers no empty file, and never stops the flight', async () => {
  const page = await openPage('?trace=1', {init: failingEncoder});
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await waitForState(page, 'prompt');
  await page.keyboard.press('x');
  await waitForFrames(page, 5);
  await page.keyboard.press('f');
  await page.keyboard.press('ArrowUp');
  await clickRecord(page);
  await page.waitForSelector('#message:not([hidden])');
  assert.match(await page.textContent('#message-text'),
      /^The recording stopped: the encoder broke\. It had no frames, so there is no file\.$/);
  assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'false');
  // The flight flies on, and its keys still count.
  const frames = (await page.evaluate(() => window.skyloomPage.trace)).split('\n').length - 1;
  await waitForFrames(page, frames + 30);
  await page.keyboard.press('q');
  await waitForState(page, 'ended');
  assert.equal(downloads.length, 0);
  await page.context().close();
});
