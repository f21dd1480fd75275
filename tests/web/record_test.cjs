// The page's Record button: a WebM video of the canvas, downloaded, whose
// frames are the frames flown while it recorded.
'use strict';
const childProcess = require('node:child_process');
const {test} = require('node:test');
const {assert, path, scratch, openPage, waitForState, waitForFrames} = require('./page_fixture.cjs');

function probe(file) {
  const run = childProcess.spawnSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0',
    '-show_entries', 'stream=codec_name,width,height,nb_read_frames', '-of', 'json', file], {encoding: 'utf8'});
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout).streams[0];
}

test('Record downloads a WebM video with a frame for every frame flown', async () => {
  const page = await openPage('?trace=1');
  await waitForState(page, 'prompt');
  const record = page.getByRole('button', {name: /^Record/});
  assert.equal(await record.count(), 1);
  await page.keyboard.press('x');
  await waitForFrames(page, 10);
  await page.keyboard.press('f');
  await page.keyboard.press('ArrowLeft');
  // The frames flown are counted in the page at the moment each click lands.
  const clickAndCount = () => page.evaluate(() => {
    document.getElementById('record').click();
    return Module.trace.split('\n').length - 1;
  });
  const from = await clickAndCount();
  assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
  assert.match(await record.getAttribute('aria-label') || await record.textContent(), /^Record/);
  await waitForFrames(page, from + 280, 20000);
  const saved = page.waitForEvent('download');
  const to = await clickAndCount();
  const download = await saved;
  assert.match(download.suggestedFilename(), /^skyloom-[0-9-]+\.webm$/);
  const file = path.join(scratch, download.suggestedFilename());
  await download.saveAs(file);
  const video = probe(file);
  assert.equal(video.codec_name, 'vp9');
  assert.ok(Math.abs(video.width * 3 - video.height * 4) <= 4, `${video.width} x ${video.height}`);
  const flown = to - from;
  const frames = Number(video.nb_read_frames);
  assert.ok(Math.abs(frames - flown) <= flown * 0.02, `${frames} video frames for ${flown} frames flown`);
  await page.context().close();
});
