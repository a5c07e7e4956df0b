// The page paints its two sounds with the build's own sound code instead of
// downloading them: what it paints must be the very files the desktop game
// plays, whatever the browser's mathematics.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness');

const run = h.withSite(h.launch);

describe('the sounds the page paints', () => {
  test('are the desktop game\'s files, byte for byte', async () => {
    const page = await h.open(run.browser, run.site.url);
    await page.waitForFunction(() => Module.sg.firstFrameAt >= 0);
    for (const name of ['fire.wav', 'reload.wav']) {
      const painted = await page.evaluate((f) => Array.from(Module.sg.FS.readFile('/game/' + f)), name);
      assert.ok(Buffer.from(painted).equals(fs.readFileSync(path.join(h.native, 'game', name))), name);
    }
    await page.close();
  });
});
