// Replays in the browser: a round played in the page is kept in its storage
// and offered for download while its results show, a file the headless host
// plays as the same round; a replay the native game made, opened in the page,
// plays to the results frame the desktop showed, and a click goes back to the
// game; a file that is no replay gets the reader's words, and nothing is written.
'use strict';
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness');

const {GRID_TILE, SCOPE_TILE, START, MENU, click, cell} = h;
const checker = path.join(h.native, 'tests/sg_replay_check');
const BROKEN = 'Ce fichier n\'est pas un replay de Shooting Gallery, ou il est abîmé';

// A grid round with hits and misses, left on its results.
function gridRound() {
  const rows = [...click(500, GRID_TILE), ...click(1200, START)];
  for (let t = 6500, i = 0; t < 20000; t += 150, i++) rows.push(...click(t, cell((i * 3) % 16)));
  rows.push(['snap', 23000, 'results'], ['end', 23500]);
  return h.script(rows);
}

// A scope round of three shots, left on its results.
function scopeRound() {
  const rows = [...click(500, SCOPE_TILE), ...click(1200, START)];
  for (const [t, x, y] of [[7000, 300, 250], [9000, 420, 300], [11000, 100, 550]]) rows.push(...click(t, [x, y]));
  rows.push(['snap', 27000, 'results'], ['end', 27500]);
  return h.script(rows);
}

// What the headless host makes of a replay file: its final score, exit status 0.
function check(file) {
  const out = execFileSync(checker, [file], {encoding: 'utf8'});
  const m = /mode=(\d) .*final_score=(-?\d+) claimed_score=(-?\d+)/.exec(out);
  assert.ok(m, out);
  return {mode: Number(m[1]), final: Number(m[2]), claimed: Number(m[3])};
}

function finalScore(ref) {
  const line = ref.texts('results').find((t) => t.startsWith('Score final : '));
  assert.ok(line, ref.texts('results').join('|'));
  return Number(line.slice(14));
}

async function until(what, probe, timeout = 30000) {
  for (const end = Date.now() + timeout; Date.now() < end; await h.sleep(50)) if (await probe()) return;
  assert.fail(`waited ${timeout / 1000} s for ${what}`);
}

// Every key the page's storage holds.
function storedKeys(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open('/game');
    req.onerror = () => resolve([]);
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve([]);
        return;
      }
      const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
      keys.onsuccess = () => { db.close(); resolve(keys.result.map(String).sort()); };
      keys.onerror = () => { db.close(); resolve([]); };
    };
  }));
}

// The screen the page shows (web_host.cpp: 1 the menu, 3 a round's results); undefined while it loads.
const showing = (page) => page.evaluate(() => window.Module && Module.sg ? Module.sg.replayScreen : undefined)
  .catch(() => undefined);
const offered = (page, id) => page.evaluate((i) => getComputedStyle(document.getElementById(i)).display !== 'none', id);

// Drops a file on the canvas, as a player drags one from the file manager;
// bytes null: a file of size zeros, made in the page.
async function drop(page, name, bytes, size = 0) {
  const [x, y] = await h.pagePoint(page, 400, 300);
  await Promise.all([page.waitForNavigation(), page.evaluate((n, b, s, px, py) => {
    const file = new File([b ? new Uint8Array(b) : new Uint8Array(s)], n);
    const dt = new DataTransfer();
    dt.items.add(file);
    Module.sg.canvas.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, clientX: px, clientY: py, bubbles: true,
                                                          cancelable: true}));
  }, name, bytes ? [...bytes] : null, size, x, y)]);
}

// The page waits on the menu, on a virtual clock; what it gets from a script from here on.
async function onMenu(browser, url) {
  const page = await h.open(browser, url, {script: ''});
  await until('the menu', async () => await showing(page) === 1);
  return page;
}

// A replay the native game made, dropped on the page (or opened with its
// button), plays to the desktop's results frame; a click there goes back
// to the game, and the page's storage is as it was.
async function watchesNativeReplay(browser, url, useButton) {
  const ref = h.runReference(gridRound());
  const file = path.join(ref.folder, 'out/shooting-gallery/replays/round-000001-mode1.sgreplay');
  assert.equal(check(file).final, finalScore(ref));
  const page = await onMenu(browser, url);
  assert.ok(await offered(page, 'replay-open'));
  const before = await storedKeys(page);
  if (useButton) {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#replay-open')]);
    await Promise.all([page.waitForNavigation(), chooser.accept([file])]);
  } else {
    await drop(page, 'round-000001-mode1.sgreplay', fs.readFileSync(file));
  }
  await until('the watched results', async () => await showing(page) === 3);
  await h.assertSame(page, ref, 'results', true);
  // Neither offered over a watched round: it is no new round, and it is the one being watched.
  assert.ok(!await offered(page, 'replay-get') && !await offered(page, 'replay-open'));
  // A click leaves: the page starts the game again.
  await Promise.all([page.waitForNavigation(), page.evaluate(() => Module.sg.script.events.push({at: 0, kind: 1, x: 0, y: 0}))]);
  await until('the menu again', async () => await showing(page) === 1);
  assert.deepEqual(await storedKeys(page), before);
  assert.deepEqual(page.problems, []);
  await page.close();
}

// Each bad file gets the reader's own message, a way back, and writes nothing.
async function refusesBadFiles(browser, url) {
  const ref = h.runReference(gridRound());
  const good = fs.readFileSync(path.join(ref.folder, 'out/shooting-gallery/replays/round-000001-mode1.sgreplay'));
  let seed = 7;
  const random = Buffer.alloc(65536, 0).map(() => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 16);
  const later = Buffer.from(good);
  later.writeUInt16LE(2, 8);
  const cases = [
    ['cut.sgreplay', good.subarray(0, good.length - 9), BROKEN],
    ['random.sgreplay', random, BROKEN],
    ['empty.sgreplay', Buffer.alloc(0), BROKEN],
    ['later.sgreplay', later, 'Ce replay vient d\'une version plus récente de Shooting Gallery : mettez le jeu à jour'],
    ['huge.sgreplay', null, 'Ce fichier n\'est pas un replay de Shooting Gallery : huge.sgreplay', (4 << 20) + 1],
  ];
  const page = await onMenu(browser, url);
  const before = await storedKeys(page);
  for (const [name, bytes, message, size] of cases) {
    await drop(page, name, bytes, size);
    await page.waitForFunction(() => window.sgExitStatus !== undefined, {polling: 100, timeout: 20000});
    const shown = await page.evaluate(() => ({status: sgExitStatus, error: document.getElementById('error').textContent,
                                              back: document.getElementById('again').textContent,
                                              canvas: Module.sg.canvas.style.display,
                                              loading: !!document.getElementById('loading')}));
    assert.deepEqual(shown, {status: 1, error: message, back: 'Retour au jeu', canvas: 'none', loading: false}, name);
    assert.deepEqual(await storedKeys(page), before, name);
    // Back to the game, for the next file.
    await Promise.all([page.waitForNavigation(), page.click('#again')]);
    await until('the menu again', async () => await showing(page) === 1);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
}

describe('replays in Chromium', () => {
  const run = h.withSite(() => h.launch());

  test('a grid and a scope round played in the page are kept in its storage and download, as files the headless host plays to the same score', async () => {
    const downloads = h.tempDir('downloads');
    const cdp = await run.browser.target().createCDPSession();
    for (const [mode, text] of [[1, gridRound()], [2, scopeRound()]]) {
      const ref = h.runReference(text);
      const page = await h.open(run.browser, run.site.url, {script: text});
      await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads,
                                                     browserContextId: page.browserContext().id});
      await h.waitForSnaps(page, ['results']);
      await h.assertSame(page, ref, 'results');
      const name = `round-000001-mode${mode}.sgreplay`;
      await until('the round\'s replay offered', () => offered(page, 'replay-get'));
      await page.click('#replay-get');
      const file = path.join(downloads, name);
      await until('the download', () => fs.existsSync(file) && fs.statSync(file).size > 0);
      const stored = Buffer.from(await h.storedFile(page, `/game/replays/${name}`));
      assert.ok(stored.equals(fs.readFileSync(file)), 'the download is the stored replay');
      assert.ok(Buffer.from(await h.storedFile(page, `/game/replays/best-mode${mode}.sgreplay`)).equals(stored));
      assert.deepEqual(check(file), {mode, final: finalScore(ref), claimed: finalScore(ref)});
      // The page's round is the headless host's, answer for answer.
      const native = fs.readFileSync(path.join(ref.folder, `out/shooting-gallery/replays/${name}`));
      assert.ok(stored.equals(native), `the page's replay (${stored.length} bytes) is the desktop's (${native.length})`);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  test('a round ended in one tab after another tab\'s is numbered after it, and the storage keeps both and both bests', async () => {
    const browser = await h.launch({userDataDir: h.tempDir('profile')});
    try {
      // The second tab reads the storage before the first one's round ends.
      const second = await h.open(browser, run.site.url, {script: '', kept: true});
      await until('the menu', async () => await showing(second) === 1);
      const ref = h.runReference(gridRound());
      const first = await h.open(browser, run.site.url, {script: gridRound(), kept: true});
      await h.waitForSnaps(first, ['results']);
      const grid = fs.readFileSync(path.join(ref.folder, 'out/shooting-gallery/replays/round-000001-mode1.sgreplay'));
      await until('the first tab\'s replay stored', async () => Buffer.from(await h.storedFile(first, '/game/replays/round-000001-mode1.sgreplay') || []).equals(grid));

      // A scope round in the second tab, from where its clock is.
      await second.bringToFront();
      await second.evaluate((rows) => {
        const now = Module.sg.now();
        for (const [at, kind, x, y] of rows) Module.sg.script.events.push({at: now + at, kind, x, y});
      }, [[500, 0, ...SCOPE_TILE], [500, 1, 0, 0], [1200, 0, ...START], [1200, 1, 0, 0], [7000, 0, 300, 250], [7000, 1, 0, 0]]);
      await until('the second tab\'s results', async () => await showing(second) === 3);
      const keys = (await storedKeys(second)).filter((k) => k.startsWith('/game/replays/'));
      assert.deepEqual(keys, ['/game/replays/best-mode1.sgreplay', '/game/replays/best-mode2.sgreplay',
                              '/game/replays/round-000001-mode1.sgreplay', '/game/replays/round-000002-mode2.sgreplay']);
      assert.ok(Buffer.from(await h.storedFile(second, '/game/replays/round-000001-mode1.sgreplay')).equals(grid));
      const scope = path.join(h.tempDir('scope'), 'round-000002-mode2.sgreplay');
      fs.writeFileSync(scope, Buffer.from(await h.storedFile(second, '/game/replays/round-000002-mode2.sgreplay')));
      const played = check(scope);
      assert.equal(played.mode, 2);
      assert.equal(played.final, played.claimed);
    } finally {
      await browser.close();
    }
  });

  test('a replay made by the native game, opened with « Voir un replay », shows the desktop\'s results frame; a click goes back to the game', () =>
    watchesNativeReplay(run.browser, run.site.url, true));

  test('a cut, random, empty, later or huge file dropped on the page gets the reader\'s message and writes nothing', () =>
    refusesBadFiles(run.browser, run.site.url));
});

describe('replays in Firefox', () => {
  const run = h.withSite(h.launchFirefox);

  test('a replay made by the native game, dropped on the page, shows the desktop\'s results frame; a click goes back to the game', () =>
    watchesNativeReplay(run.browser, run.site.url, false));

  test('bad files get the reader\'s message and write nothing', () => refusesBadFiles(run.browser, run.site.url));
});
