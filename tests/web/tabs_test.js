// The game open in two tabs of one browser: a best score either stores
// survives the other's saves, and a new version taken in one is offered
// truly in the other, never loaded in its round. Chromium draws no frame in
// a tab that is not in front: each is brought to the front to play.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness');

const {cell, GRID_TILE, SCOPE_TILE, START, MENU, click} = h;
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

const shown = (page) => page.waitForFunction(() => window.Module && Module.sg && Module.sg.firstFrameAt >= 0,
                                             {timeout: 10000});

async function tab(browser, url, options = {}) {
  const page = await h.open(browser, url, {kept: true, ...options});
  page.navigations = 0;
  page.on('framenavigated', (f) => { if (f === page.mainFrame()) page.navigations++; });
  return page;
}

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

  for (const which of ['chromium', 'firefox']) {
    test(`${which}: a new version taken in one tab is offered in the other once it is back on its menu, and its button loads it`, async () => {
      const dir = h.copySite('tabs');
      const site = await h.serve(dir);
      const browser = await browsers[which]();
      const deployed = (page) => page.evaluate(() => !!document.querySelector('meta[name=deployed]'));
      const offered = (page) => page.evaluate(() => document.getElementById('update').className === 'offered');
      try {
        // The first visit installs the site's worker; the two tabs are then its pages.
        const first = await tab(browser, site.url);
        await first.evaluate(() => navigator.serviceWorker.ready);
        await first.close();
        const a = await tab(browser, site.url);
        const b = await tab(browser, site.url);
        for (const p of [a, b]) assert.equal(await p.evaluate(() => !!navigator.serviceWorker.controller), true);
        // Tab B starts a grid round; then a new version is deployed.
        await press(b, GRID_TILE);
        await press(b, START);
        const file = (name) => path.join(dir, name);
        const sha = (name) => crypto.createHash('sha256').update(fs.readFileSync(file(name))).digest('hex');
        fs.writeFileSync(file('index.html'), fs.readFileSync(file('index.html'), 'utf8').replace('<head>', '<head>\n<meta name="deployed">'));
        fs.writeFileSync(file('sw.js'), fs.readFileSync(file('sw.js'), 'utf8')
          .replace(/stand-de-tir-[0-9a-f]+/, 'stand-de-tir-0000000000000002')
          .replace(/\['index\.html', '[0-9a-f]+'\]/, `['index.html', '${sha('index.html')}']`));
        // Tab A, on its menu, finds it and takes it.
        await a.bringToFront();
        await a.evaluate(async () => {
          const reg = await navigator.serviceWorker.getRegistration();
          await reg.update();
          while (!reg.waiting) await new Promise((r) => setTimeout(r, 50));
        });
        await a.waitForFunction(() => document.getElementById('update').className === 'offered', {timeout: 5000});
        await Promise.all([a.waitForNavigation(), a.click('#take')]);
        await shown(a);
        assert.equal(await deployed(a), true);
        // Tab B plays its countdown and round on, old as it is, with not a word of the new version.
        await b.bringToFront();
        for (let i = 0; i < 20; i++, await h.sleep(300)) assert.equal(await offered(b), false);
        assert.deepEqual([b.navigations, await deployed(b)], [0, false]);
        // Back on its menu, it offers the new version, and its button loads it.
        await press(b, MENU);
        await b.waitForFunction(() => document.getElementById('update').className === 'offered', {timeout: 5000});
        await Promise.all([b.waitForNavigation({timeout: 5000}), b.click('#take')]);
        await shown(b);
        assert.deepEqual([await deployed(b), await offered(b)], [true, false]);
        assert.deepEqual([...a.problems, ...b.problems], []);
      } finally {
        await browser.close();
        site.close();
      }
    });
  }
});
