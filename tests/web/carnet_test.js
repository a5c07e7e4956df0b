// The shooting log in the browser: rounds played in the page kept in its
// storage beside Save.dat, the « Carnet de tir » drawn as the desktop draws
// it, the log offered for download on the menu and read again by the next
// visit.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness');

const {GRID_TILE, SCOPE_TILE, START, MENU, click, cell, assertSame} = h;
const LEVEL_UP = [600, 564], CARNET = [575, 567], AIM = [300, 250];

// Each case starts a browser of its own, on a profile of its own.
const run = h.withSite(async () => null);

// A grid round at level 4 that hits a bomb, one at level 5, a scope round,
// then the carnet and back to the menu.
function threeRounds() {
  const rows = [...click(500, GRID_TILE), ...click(1200, START)];
  for (let t = 6500, i = 0; t < 20000; t += 150, i++) rows.push(...click(t, cell(i % 16)));
  rows.push(...click(24000, MENU), ...click(25000, GRID_TILE), ...click(25500, LEVEL_UP), ...click(26000, START));
  for (let t = 31500, i = 0; t < 45000; t += 400, i++) rows.push(...click(t, cell((i * 5) % 16)));
  rows.push(...click(49000, MENU), ...click(50000, SCOPE_TILE), ...click(51000, START));
  for (const t of [57000, 59000, 61000]) rows.push(...click(t, AIM));
  rows.push(['snap', 74000, 'scope'], ...click(75000, MENU), ...click(76000, CARNET), ['snap', 77000, 'carnet'],
            ...click(78000, MENU), ['snap', 79000, 'menu'], ['end', 79500]);
  return h.script(rows);
}

async function until(what, check, timeout = 10000) {
  for (const end = Date.now() + timeout; Date.now() < end; await h.sleep(50)) if (await check()) return;
  assert.fail(`waited ${timeout / 1000} s for ${what}`);
}

describe('the shooting log', () => {
  test('rounds played in the page are logged in its storage, the carnet equals the desktop\'s, the log downloads and outlives the page', async () => {
    const text = threeRounds();
    const ref = h.runReference(text);
    const log = ref.log();
    assert.match(log.toString(), /^date,mode,level,length,points,hits,shots,final,seconds_left\n.*,grid,4,15,-80,7,90,-4,0\n.*,grid,5,15,200,12,34,47,0\n.*,scope,4,15,0,,,0,0\n$/);
    const profile = h.tempDir('profile'), downloads = h.tempDir('downloads');
    let browser = await h.launch({userDataDir: profile});
    try {
      const page = await h.open(browser, run.site.url, {script: text, kept: true});
      await h.waitForSnaps(page, ['scope', 'carnet', 'menu']);
      await assertSame(page, ref, 'carnet');
      await assertSame(page, ref, 'menu');
      await until('the log in IndexedDB', async () => Buffer.from(await h.storedFile(page, '/game/rounds.csv') || []).equals(log));

      // Offered on the menu, and the download is the log.
      const offered = () => page.evaluate(() => getComputedStyle(document.getElementById('carnet')).display !== 'none');
      assert.ok(await offered());
      const cdp = await browser.target().createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
      await page.click('#carnet');
      const file = path.join(downloads, 'rounds.csv');
      await until('the download', () => fs.existsSync(file) && fs.readFileSync(file).equals(log));
      assert.deepEqual(page.problems, []);
      await browser.close();

      // The browser started again reads it back: the carnet as the first visit showed it, and after a reload.
      browser = await h.launch({userDataDir: profile});
      const again = h.script([...click(500, CARNET), ['snap', 1500, 'carnet'], ['end', 2000]]);
      const next = await h.open(browser, run.site.url, {script: again, kept: true});
      await h.waitForSnaps(next, ['carnet']);
      await assertSame(next, ref, 'carnet');
      await next.reload();
      await next.waitForFunction(() => window.Module && Module.sg && Module.sg.snaps && Module.sg.snaps.carnet, {polling: 100});
      await assertSame(next, ref, 'carnet');
      assert.ok(Buffer.from(await h.storedFile(next, '/game/rounds.csv')).equals(log));
      assert.deepEqual(next.problems, []);
    } finally {
      await browser.close();
    }
  });
});
