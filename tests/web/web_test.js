// Browser tests of the web build (build-web/, from scripts/web.sh), in
// Debian's chromium: its frames against the headless host's for the same
// input, the pointer through the scaling, the stored best scores, the
// one-file page, errors, sound, full screen and a hidden page.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {describe, test} = require('node:test');
const h = require('./harness');

const {GRID_TILE, SCOPE_TILE, START, MENU, click, assertSame} = h;

// Into the grid set-up and on to its results, shooting nothing.
const toResults = h.script([...click(500, GRID_TILE), ...click(1000, START), ['snap', 23000, 'results'], ['end', 23500]]);

const run = h.withSite(h.launch);

describe('the page plays the desktop game', () => {
  test('every frame of a scripted game equals the desktop frame, and so do its sounds', () => h.playsWholeGame(run.browser, run.site));

  test('the one-file page plays alone from disk, in a folder named with spaces and accents', async () => {
    const dir = path.join(h.tempDir('file'), 'Mes jeux à moi');
    fs.mkdirSync(dir);
    h.exposedPage(path.join(h.web, 'shooting-gallery.html'), path.join(dir, 'shooting-gallery.html'));
    const text = h.script([['snap', 400, 'menu'], ...click(500, GRID_TILE), ['snap', 1000, 'setup'], ['end', 1500]]);
    const ref = h.runReference(text);
    const page = await h.open(run.browser, pathToFileURL(path.join(dir, 'shooting-gallery.html')).href, {script: text});
    await h.waitForSnaps(page, ['menu', 'setup']);
    await assertSame(page, ref, 'menu');
    await assertSame(page, ref, 'setup');
    // Nothing is fetched beside the page itself.
    assert.deepEqual(page.requests.filter((u) => !u.startsWith('data:')), [pathToFileURL(path.join(dir, 'shooting-gallery.html')).href]);
    await page.close();
  });
});

describe('the pointer', () => {
  test('clicks land through the scaling, and off the canvas the pointer stays on its edge', async () => {
    const ref = h.runReference(h.script([...click(500, GRID_TILE), ['snap', 1000, 'setup'], ['move', 1500, 0, 300],
                                         ['snap', 2000, 'edge'], ['end', 2500]]));
    const page = await h.open(run.browser, run.site.url, {width: 1280, height: 720});
    // Letterboxed: 960 x 720 in the middle, no scroll bars, no system pointer.
    const layout = await page.evaluate(() => {
      const r = Module.sg.canvas.getBoundingClientRect(), d = document.documentElement;
      return {box: [r.left, r.top, r.width, r.height], scrolls: d.scrollWidth > innerWidth || d.scrollHeight > innerHeight,
              cursor: getComputedStyle(Module.sg.canvas).cursor, background: getComputedStyle(document.body).backgroundColor};
    });
    assert.deepEqual(layout, {box: [160, 0, 960, 720], scrolls: false, cursor: 'none', background: 'rgb(0, 0, 0)'});

    await page.mouse.move(...await h.pagePoint(page, ...GRID_TILE));
    await page.mouse.down();
    await page.mouse.up();
    await h.sleep(400);
    await assertSame(page, ref, 'setup', true);
    await page.mouse.move(10, 360);  // on the black margin, left of the canvas
    await h.sleep(300);
    await assertSame(page, ref, 'edge', true);
    await page.close();
  });


  test('a press where the pointer already is leaves it where the game put it: the scope\'s pull is what scores', async () => {
    // No target is placed before the first countdown ends, so a shot at (9, 9)
    // would score 10; the scope pulls the pointer from there to (101, 101).
    const ref = h.runReference(h.script([...click(500, SCOPE_TILE), ...click(1000, START), ['move', 1500, 9, 9],
                                         ['click', 2000], ['snap', 8000, 'scored'], ['end', 8500]]));
    const page = await h.open(run.browser, run.site.url);
    const press = async (p) => {
      if (p) await page.mouse.move(...await h.pagePoint(page, ...p));
      await page.mouse.down();
      await page.mouse.up();
    };
    await press(SCOPE_TILE);
    await h.sleep(300);
    await press(START);
    await page.mouse.move(...await h.pagePoint(page, 9, 9));
    await h.sleep(300);
    await press(null);
    await h.sleep(6500);
    // Beside the field: the points and the last shot's score.
    const frame = await h.canvasFrame(page), want = ref.frame('scored');
    const side = (f) => Buffer.concat([...Array(270).keys()].map((y) => f.subarray(((y + 60) * 800 + 560) * 4, ((y + 60) * 800 + 800) * 4)));
    assert.equal(h.difference(side(frame), side(want)), null);
    await page.close();
  });
});

describe('best scores', () => {
  test('Save.dat is stored once the results show, and read back after the browser restarts', async () => {
    const profile = h.tempDir('profile');
    let other = await h.launch({userDataDir: profile});
    try {
      let page = await h.open(other, run.site.url, {script: toResults, kept: true});
      await h.waitForSnaps(page, ['results']);
      assert.deepEqual(await h.storedFile(page, '/game/Save.dat'), [...h.runReference(toResults).saved()]);
      // A best score of 500 in the grid's record, as a player may have left it.
      await page.evaluate(() => new Promise((resolve, reject) => {
        const req = indexedDB.open('/game');
        req.onsuccess = () => {
          const tx = req.result.transaction('FILE_DATA', 'readwrite');
          tx.objectStore('FILE_DATA').put({timestamp: new Date(), mode: 0o100644, contents: new Uint8Array([0xf4, 0x01])},
                                         '/game/Save.dat');
          tx.oncomplete = () => { req.result.close(); resolve(); };
          tx.onerror = () => reject(tx.error);
        };
      }));
      await other.close();
      other = await h.launch({userDataDir: profile});
      page = await h.open(other, run.site.url, {script: toResults, kept: true});
      await h.waitForSnaps(page, ['results']);
      const ref = h.runReference(toResults, {files: {'Save.dat': Buffer.from([0xf4, 0x01])}});
      assert.ok(ref.texts('results').includes('Meilleur score : 500'));
      await assertSame(page, ref, 'results');
      await page.reload();
      // A predicate that throws ends puppeteer's polling for good: it must not
      // touch the page's objects before they exist.
      await page.waitForFunction(() => window.Module && Module.sg && (Module.sg.firstFrameAt >= 0 || Module.sg.script));
      assert.deepEqual(await h.storedFile(page, '/game/Save.dat'), [0xf4, 0x01]);
    } finally {
      await other.close();
    }
  });

  // emscripten 3.1.6's fsync answers a failed store with a function, which its own checks refuse.
  test('a save the browser refuses changes nothing, and the game plays on', {skip: h.checked}, async () => {
    const text = h.script([...click(500, GRID_TILE), ...click(1000, START), ['snap', 23000, 'results'],
                           ...click(24000, MENU), ['snap', 25000, 'menu'], ['end', 25500]]);
    const ref = h.runReference(text);
    const page = await h.open(run.browser, run.site.url, {script: text, init: () => {
      IDBObjectStore.prototype.put = () => { throw new DOMException('The store is full', 'QuotaExceededError'); };
    }});
    await h.waitForSnaps(page, ['results', 'menu']);
    await assertSame(page, ref, 'results');
    await assertSame(page, ref, 'menu');
    assert.equal(await h.storedFile(page, '/game/Save.dat'), null);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
  test('the browser is asked to keep the best scores for good at the first one stored, and at once in the installed app', async () => {
    // Chromium answers by its own measure of the site, so the asking is what is counted.
    const counted = (app) => ({init: (installed) => {
      window.sgAsked = 0;
      navigator.storage.persisted = () => Promise.resolve(false);
      navigator.storage.persist = () => {
        window.sgAsked++;
        return Promise.resolve(false);
      };
      const media = window.matchMedia.bind(window);
      if (installed) window.matchMedia = (q) => (/display-mode: fullscreen/.test(q) ? {matches: true, media: q} : media(q));
    }, initArgs: [app]});
    const asked = (page) => page.evaluate(() => window.sgAsked);
    let page = await h.open(run.browser, run.site.url, counted(true));
    assert.equal(await asked(page), 1);
    await page.close();
    page = await h.open(run.browser, run.site.url, counted(false));
    await h.sleep(500);
    assert.equal(await asked(page), 0);
    await page.close();
    page = await h.open(run.browser, run.site.url, {script: toResults, ...counted(false)});
    await h.waitForSnaps(page, ['results']);
    for (const end = Date.now() + 5000; !await h.storedFile(page, '/game/Save.dat') && Date.now() < end;) await h.sleep(50);
    assert.equal(await asked(page), 1);
    await page.close();
  });
});

describe('errors and the end of the game', () => {
  test('a missing picture shows the error box\'s text on the page, and the game ends with status 1', async () => {
    const dir = h.copySite('missing');
    // The package no longer holds back.bmp: it lands under another name.
    const js = path.join(dir, 'shooting-gallery.js');
    const code = fs.readFileSync(js, 'utf8');
    assert.ok(code.includes('"/assets/back.bmp"'));
    fs.writeFileSync(js, code.replace('"/assets/back.bmp"', '"/assets/gone.bmp"'));
    h.restamp(dir);
    const missing = await h.serve(dir);
    try {
      const ref = h.runReference(h.script([['end', 1000]]), {without: ['back.bmp']});
      assert.equal(ref.errors.length, 1);
      const page = await h.open(run.browser, missing.url);
      await page.waitForFunction(() => window.sgExitStatus !== undefined);
      const shown = await page.evaluate(() => ({
        status: window.sgExitStatus, error: document.getElementById('error').textContent,
        ended: document.getElementById('ended').textContent, canvas: getComputedStyle(Module.sg.canvas).display,
      }));
      // The picture is named with the page's file that carries it, not by a place no player sees.
      assert.match(ref.errors[0], /\/game\/back\.bmp$/);
      assert.deepEqual(shown, {status: 1, error: ref.errors[0].replace(/\/\S*\/game\/back\.bmp$/, 'back.bmp, dans le fichier shooting-gallery.data'),
                               ended: 'La partie est terminée.', canvas: 'none'});
      await page.close();
    } finally {
      missing.close();
    }
  });

  test('Quitter ends the game with status 0 and offers to play again', async () => {
    const page = await h.open(run.browser, run.site.url);
    await page.mouse.move(...await h.pagePoint(page, 340, 570));
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForFunction(() => window.sgExitStatus !== undefined);
    assert.equal(await page.evaluate(() => window.sgExitStatus), 0);
    assert.equal(await page.evaluate(() => document.getElementById('again').textContent), 'Rejouer');
    await Promise.all([page.waitForNavigation(), page.click('#again')]);
    await page.waitForFunction(() => window.Module && Module.sg && Module.sg.firstFrameAt >= 0);
    await page.close();
  });
});

describe('sound, full screen and a hidden page', () => {
  test('the first click or tap wakes the page\'s audio, asleep until then as on a phone, and its shot is heard', async () => {
    // Sound as a phone's browser allows it: only after the player has done something.
    const strict = await h.launch({extraArgs: ['--autoplay-policy=document-user-activation-required']});
    try {
      for (const [how, device, press] of [
        ['click', undefined, async (page) => {
          await page.mouse.move(...await h.pagePoint(page, ...GRID_TILE));
          await page.mouse.down();
          await page.mouse.up();
        }],
        ['tap', {width: 844, height: 390}, (page) => h.tap(page, ...GRID_TILE)],
      ]) {
        // Everything read as the page itself would: puppeteer's own
        // evaluations count as the player's gestures.
        const page = await (await strict.createBrowserContext()).newPage();
        await h.putHooks(page);
        if (device) await page.setViewport(h.screenOf(device));
        const cdp = await page.createCDPSession();
        const read = async (expression) => (await cdp.send('Runtime.evaluate', {
          expression, userGesture: false, returnByValue: true})).result.value;
        const state = () => read('Module.sg.audio ? Module.sg.audio.state : "not made"');
        await page.goto(run.site.url);
        for (const end = Date.now() + 10000; !await read('!!(window.Module && Module.sg && Module.sg.firstFrameAt >= 0)') &&
             Date.now() < end;) await h.sleep(50);
        assert.equal(await state(), 'not made', how);
        await press(page);
        for (const end = Date.now() + 5000; await state() !== 'running' && Date.now() < end;) await h.sleep(20);
        assert.equal(await state(), 'running', how);
        for (const end = Date.now() + 5000; !await read('Module.sg.plays.length') && Date.now() < end;) await h.sleep(20);
        assert.deepEqual(await read('[Module.sg.plays[0].file, Module.sg.plays[0].heard]'), ['fire.wav', true], how);
        await page.close();
      }
    } finally {
      await strict.close();
    }
  });

  test('Alt+Enter and a double click on the margin switch to full screen and back', async () => {
    const page = await h.open(run.browser, run.site.url, {width: 1280, height: 720});
    const full = () => page.evaluate(() => document.fullscreenElement !== null);
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.mouse.click(40, 360, {clickCount: 2});
    await page.waitForFunction(() => document.fullscreenElement !== null);
    assert.equal(await full(), true);
    await page.close();
  });

  test('while the page is hidden the game\'s clock stands still; shown again, it plays on', async () => {
    const ref = h.runReference(h.script([...click(500, GRID_TILE), ...click(1000, START), ...click(8000, MENU),
                                         ['snap', 9000, 'menu'], ['end', 9500]]));
    const page = await h.open(run.browser, run.site.url);
    const press = async (p) => {
      await page.mouse.move(...await h.pagePoint(page, ...p));
      await page.mouse.down();
      await page.mouse.up();
    };
    await press(GRID_TILE);
    await h.sleep(300);
    await press(START);  // the countdown runs
    await h.sleep(1500);
    const visibility = (state) => page.evaluate((s) => {
      Object.defineProperty(document, 'visibilityState', {value: s, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
    const before = await page.evaluate(() => [Module.sg.now(), Module.sg.frameTimes.length]);
    await visibility('hidden');
    await h.sleep(2000);
    const hidden = await page.evaluate(() => [Module.sg.now(), Module.sg.frameTimes.length]);
    await visibility('visible');
    assert.ok(hidden[0] - before[0] < 100, `the clock ran ${hidden[0] - before[0]} ms while hidden`);
    assert.ok(hidden[1] - before[1] <= 1, `${hidden[1] - before[1]} frames while hidden`);
    await h.sleep(5000);  // the rest of the countdown, then the round
    await press(MENU);
    await h.sleep(500);
    await assertSame(page, ref, 'menu', true);
    await page.close();
  });
});
