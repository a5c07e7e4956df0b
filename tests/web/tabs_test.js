// The game open in two tabs of one browser: a best score either stores
// survives the other's saves. Chromium draws no frame in a tab that is not
// in front: each is brought to the front to play.
'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness');

const {cell, GRID_TILE, SCOPE_TILE, START, click} = h;
const SCOPE_LEVEL_UP = [457, 566];

// Each case's browser with a profile of its own, shared by its tabs.
const browsers = {
  chromium: () => h.launch({userDataDir: h.tempDir('profile')}),
  firefox: () => h.launchFirefox({userDataDir: h.tempDir('profile')}),
};

// A mouse press at a frame point, in a tab brought to the front.
async function press(page, at) {
  await page.bringToFront();
  await page.mouse.move(...await h.pagePoint(page, ...at));
  await page.mouse.down();
  await page.mouse.up();
  await h.sleep(300);
}

const tab = (browser, url, options = {}) => h.open(browser, url, {kept: true, ...options});

describe('two tabs', () => {
  for (const which of ['chromium', 'firefox']) {
    test(`${which}: a grid best one tab stores survives the scope round the other saves after it`, async () => {
      const site = await h.serve(path.join(h.web, 'site'));
      const browser = await browsers[which]();
      try {
        // Tab A has read the stored best scores: none yet.
        const a = await tab(browser, site.url);
        // Tab B plays a grid round, shooting every cell in turn, and stores its best.
        const rows = [...click(500, GRID_TILE), ...click(1200, START)];
        for (let t = 6500, i = 0; t < 20000; t += 100, i++) rows.push(...click(t, cell(i % 16)));
        rows.push(['snap', 23000, 'results'], ['end', 23500]);
        const text = h.script(rows);
        const gridBest = h.runReference(text).saved().readInt16LE(0);
        assert.ok(gridBest > 0);
        const b = await tab(browser, site.url, {script: text});
        await h.waitForSnaps(b, ['results']);
        for (const end = Date.now() + 5000; await h.storedBest(b, 1) !== gridBest && Date.now() < end;) await h.sleep(50);
        assert.equal(await h.storedBest(b, 1), gridBest);
        // Tab A plays a scope round of 12 s, shooting nothing, and saves its 0.
        await press(a, SCOPE_TILE);
        await press(a, SCOPE_LEVEL_UP);
        await press(a, START);
        let scope = null;
        for (const end = Date.now() + 30000; scope === null && Date.now() < end; await h.sleep(250)) scope = await h.storedBest(a, 2);
        assert.deepEqual([await h.storedBest(a, 1), scope], [gridBest, 0]);
        assert.deepEqual([...a.problems, ...b.problems], []);
      } finally {
        await browser.close();
        site.close();
      }
    });
  }

});
