// The site on phones and tablets, in Chromium's emulation with real touch
// events: the frame fits every screen and turn, nothing zooms, taps and
// drags play both modes, and the site installs and plays offline.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {describe, test} = require('node:test');
const h = require('./harness');

const {cell, GRID_TILE, SCOPE_TILE, START} = h;
const PHONE = {width: 390, height: 844}, TABLET = {width: 768, height: 1024};
const turned = ({width, height}) => ({width: height, height: width});

const run = h.withSite(h.launch);

// The frame as large as the screen allows, whole, centred on black.
async function assertFits(page, {width, height}) {
  const scale = Math.min(width / 800, height / 600);
  const w = Math.round(800 * scale), hh = Math.round(600 * scale);
  const box = [Math.floor((width - w) / 2), Math.floor((height - hh) / 2), w, hh];
  const layout = await h.layoutOf(page);
  assert.deepEqual(layout, {box, window: [width, height], scrolls: false, zoom: 1}, `on ${width} x ${height}`);
}

describe('every screen', () => {
  for (const [name, device] of [['phone', PHONE], ['tablet', TABLET]]) {
    test(`a ${name} shows the whole frame upright and turned, and asks to be turned when upright`, async () => {
      const page = await h.open(run.browser, run.site.url, {device});
      const turn = () => page.evaluate(() => {
        const t = document.getElementById('turn'), c = Module.sg.canvas.getBoundingClientRect();
        return getComputedStyle(t).display === 'none' ? null : {text: t.textContent, below: t.getBoundingClientRect().top >= c.bottom};
      });
      for (const screen of [device, turned(device), device]) {
        await page.setViewport(h.screenOf(screen));
        await h.sleep(100);
        await assertFits(page, screen);
        const upright = screen.height > screen.width;
        assert.deepEqual(await turn(), upright ? {text: 'Tournez l\'appareil : le jeu sera plus grand.', below: true} : null);
      }
      await page.close();
    });
  }

  test('a pinch or a double tap on the black margin zooms nothing', async () => {
    const page = await h.open(run.browser, run.site.url, {device: PHONE});
    // Two fingers moving apart, above the frame.
    const a = await page.touchscreen.touchStart(180, 120), b = await page.touchscreen.touchStart(210, 120);
    for (let i = 1; i <= 10; i++) {
      await a.move(180 - 15 * i, 120);
      await b.move(210 + 15 * i, 120);
    }
    await a.end();
    await b.end();
    await h.sleep(300);
    await assertFits(page, PHONE);
    await page.touchscreen.tap(195, 120);
    await page.touchscreen.tap(195, 120);
    await h.sleep(300);
    await assertFits(page, PHONE);
    await page.close();
  });
});

describe('full screen by touch', () => {
  const full = (page) => page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
  test('a double tap on the black margin', async () => {
    const page = await h.open(run.browser, run.site.url, {device: turned(PHONE)});
    await page.touchscreen.tap(80, 195);
    await page.touchscreen.tap(80, 195);
    await full(page);
    await page.close();
  });

  test('on a screen with no margin, the first tap, which plays as well', async () => {
    const ref = h.runReference(h.script([...h.click(500, GRID_TILE), ['snap', 1000, 'setup'], ['end', 1500]]));
    const page = await h.open(run.browser, run.site.url, {device: turned(TABLET)});
    await h.tap(page, ...GRID_TILE);
    await full(page);
    await h.sleep(400);
    await h.assertSame(page, ref, 'setup', true);
    await page.close();
  });

  test('where only the prefixed full screen is, as in Safari', async () => {
    const page = await h.open(run.browser, run.site.url, {device: turned(PHONE), init: () => {
      const unprefixed = Element.prototype.requestFullscreen;
      delete Element.prototype.requestFullscreen;
      Element.prototype.webkitRequestFullscreen = function() {
        window.sgPrefixed = true;
        return unprefixed.call(this);
      };
    }});
    await page.touchscreen.tap(80, 195);
    await page.touchscreen.tap(80, 195);
    await full(page);
    assert.equal(await page.evaluate(() => window.sgPrefixed), true);
    await page.close();
  });
});

// Where a target shows on the grid: the good one's red centre, by cell.
function goodTargets(page) {
  return page.evaluate(() => {
    const d = Module.sg.ctx.getImageData(0, 0, 800, 600).data, found = [];
    for (let i = 0; i < 16; i++) {
      const x = 101 * (i % 4 + 1) + 19, y = 101 * (Math.floor(i / 4) + 1) - 2, at = (y * 800 + x) * 4;
      if (d[at] > 170 && d[at + 1] < 80 && d[at + 2] < 80) found.push(i);
    }
    return found;
  });
}

// The grid's final score: (points per second) x accuracy / 10, halves to even.
function gridScore(hits, shots, seconds) {
  const v = (20 * hits / seconds) * Math.floor(hits / shots * 100) / 10, f = Math.floor(v);
  return v - f === 0.5 ? (f % 2 ? f + 1 : f) : Math.round(v);
}

describe('touch', () => {
  test('a grid round played by taps: every tap shoots once, where it lands', async () => {
    const page = await h.open(run.browser, run.site.url, {device: turned(PHONE)});
    await h.tap(page, ...GRID_TILE);
    await h.sleep(300);
    for (let i = 0; i < 3; i++) {  // level 1: the targets stay up longest
      await h.tap(page, 453, 564);
      await h.sleep(150);
    }
    await h.tap(page, ...START);
    await h.sleep(5300);
    let taps = 0;
    for (const end = Date.now() + 14000; Date.now() < end;) {
      const good = await goodTargets(page);
      if (good.length) {
        await h.tap(page, ...cell(good[0]));
        taps++;
      }
      await h.sleep(150);
    }
    await h.sleep(2500);  // the round's end, and the best score kept
    assert.ok(taps >= 5, `${taps} taps`);
    const best = await h.storedBest(page, 1);
    // A target may go at the moment it is tapped; a tap counted twice would halve the accuracy.
    const allowed = [taps, taps - 1, taps - 2].map((hits) => gridScore(hits, taps, 15));
    assert.ok(allowed.includes(best), `best score ${best} after ${taps} taps: ${allowed.join(', ')} expected`);
    await page.close();
  });

  test('a scope round aimed by drags scores 10 a shot, where a blind tap scores 0', async () => {
    // The scope at (270, 160) with no target: what the field looks like there.
    const empty = h.runReference(h.script([...h.click(500, SCOPE_TILE), ['move', 1000, 270, 160], ['snap', 1500, 'aim'],
                                           ['end', 2000]])).frame('aim');
    const page = await h.open(run.browser, run.site.url, {device: turned(PHONE)});
    await h.tap(page, ...SCOPE_TILE);
    await h.sleep(300);
    await h.tap(page, ...START);
    await h.sleep(5300);
    await h.tap(page, 275, 300);  // far below any target
    await h.sleep(700);

    const pointer = () => page.evaluate(() => Module.sg.pointer);
    const r = (await h.layoutOf(page)).box;
    // A finger on the right-hand margin, dragged to take the pointer to a
    // frame point. A phone's touches land between CSS pixels, as these do.
    const f = await h.fingers(page);
    await f.down(1, r[0] + r[2] + 80, r[1] + r[3] / 2, true);
    const dragTo = async (x, y) => {
      const [px, py] = await pointer(), gain = await page.evaluate(() => Module.sg.dragGain());
      for (let step = 1; step <= 4; step++) await f.move(1, (x - px) / gain / 4, (y - py) / gain / 4);
      await h.sleep(200);
    };
    for (let shot = 0; shot < 3; shot++) {
      await dragTo(270, 160);
      const frame = await h.canvasFrame(page);
      // The target: what differs from the empty field inside the scope.
      let box = [800, 600, -1, -1];
      for (let y = 70; y < 250; y++) {
        for (let x = 180; x < 360; x++) {
          const i = (y * 800 + x) * 4;
          if (frame[i] !== empty[i] || frame[i + 1] !== empty[i + 1] || frame[i + 2] !== empty[i + 2]) {
            box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
          }
        }
      }
      assert.ok(box[2] - box[0] <= 18 && box[2] - box[0] >= 16 && box[3] - box[1] <= 18 && box[3] - box[1] >= 16,
                `target seen at ${box}, pointer ${await pointer()} (${h.keepFrames("aim", frame, empty)})`);
      await dragTo((box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
      // Another finger fires, anywhere: the aim stays where the first one left it.
      const aim = await pointer();
      await f.tap(2, 400, 540);
      assert.deepEqual(await pointer(), aim);
      await h.sleep(700);
    }
    await f.up(1);
    // The round runs out of time: the final score is points x level 4.
    let best = null;
    for (const end = Date.now() + 20000; best === null && Date.now() < end; await h.sleep(250)) best = await h.storedBest(page, 2);
    assert.equal(best, 3 * 10 * 4);
    await page.close();
  });
});

describe('fingers as players hold them', () => {
  const DUREE_UP = [417, 564], NIVEAU_DOWN = [453, 564];
  const setupRef = (...rows) => h.runReference(h.script([...h.click(500, GRID_TILE), ...rows, ['snap', 2000, 'setup'],
                                                          ['end', 2500]]));
  // A phone held sideways, and fingers on it.
  const held = async () => {
    const page = await h.open(run.browser, run.site.url, {device: turned(PHONE)});
    return {page, f: await h.fingers(page)};
  };
  const showsSetup = async (page, ref) => {
    await h.sleep(400);
    await h.assertSame(page, ref, 'setup', true);
    await page.close();
  };

  test('two thumbs whose taps overlap each press their own button', async () => {
    const ref = setupRef(...h.click(1000, DUREE_UP), ...h.click(1200, NIVEAU_DOWN));
    const {page, f} = await held();
    await f.tap(1, ...GRID_TILE);
    await h.sleep(300);
    // The left thumb on Durée +, the right one on Niveau − before the left one lifts.
    await f.down(1, ...DUREE_UP);
    await f.down(2, ...NIVEAU_DOWN);
    await f.up(1);
    await f.up(2);
    await showsSetup(page, ref);
  });

  test('a slow press that trembles by 2 px taps; a press moved farther than 10 px does not', async () => {
    const ref = setupRef();
    const {page, f} = await held();
    // Dragged 12 px, quickly: no click, which the menu would sound.
    await f.down(1, ...GRID_TILE);
    await f.move(1, 6, 0);
    await f.move(1, 6, 0);
    await f.up(1);
    await h.sleep(300);
    assert.deepEqual(await page.evaluate(() => Module.sg.plays), []);
    await f.down(1, ...GRID_TILE);
    await h.sleep(400);
    await f.move(1, 1, 0);
    await h.sleep(100);
    await f.move(1, 1, 1);
    await h.sleep(100);
    await f.up(1);
    await showsSetup(page, ref);
  });

  for (const [how, creep] of [['still', 0], ['creeping 15 px before each tap', 15]]) {
    test(`a thumb resting on the black margin, ${how}, takes nothing from the other hand's taps`, async () => {
      const {page, f} = await held();
      await h.tapsBesideRestingThumb(page, f, [80, 195], creep);
      await page.close();
    });
  }

  test('one stroke of a finger crosses the scope\'s field on a landscape phone', async () => {
    const {page, f} = await held();
    const pointer = () => page.evaluate(() => Module.sg.pointer || [0, 0]);
    // Two thirds of the screen's height, down and then across: farther than
    // the field's 318 x 346 frame pixels.
    await f.down(1, 200, 60, true);
    const from = await pointer();
    for (let i = 1; i <= 13; i++) await f.move(1, 0, 20);
    await h.sleep(100);
    const down = await pointer();
    assert.ok(down[1] - from[1] >= 318, `the pointer went down from ${from} to ${down}`);
    await f.up(1);
    await f.down(1, 200, 195, true);
    for (let i = 1; i <= 13; i++) await f.move(1, 20, 0);
    await h.sleep(100);
    const across = await pointer();
    assert.ok(across[0] - down[0] >= 346, `the pointer went across from ${down} to ${across}`);
    await f.up(1);
    await page.close();
  });
});

// A copy of the site that a test may change and take down.
async function siteCopy() {
  const dir = h.copySite('site');
  return {dir, server: await h.serve(dir)};
}

// Waits until the page's service worker is working, and gives its cache's name.
function offlineReady(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return (await caches.keys()).filter((k) => k.startsWith('stand-de-tir-'));
  });
}

describe('the app', () => {
  test('Chromium finds the site installable, and after the first visit it plays with the server gone', async () => {
    const {server} = await siteCopy();
    const other = await h.launch({userDataDir: h.tempDir('profile')});
    try {
      const page = await h.open(other, server.url, {device: turned(PHONE), kept: true});
      assert.equal((await offlineReady(page)).length, 1);
      const cdp = await page.createCDPSession();
      assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      const app = JSON.parse(manifest.data);
      assert.deepEqual([app.name, app.display, app.orientation, app.background_color, app.icons.map((i) => i.sizes)],
                       ['Stand de tir', 'fullscreen', 'landscape', '#000000', ['192x192', '512x512']]);
      assert.deepEqual(page.refused, []);

      server.close();
      await page.reload();
      await page.waitForFunction(() => window.Module && Module.sg && Module.sg.firstFrameAt >= 0, {timeout: 10000});
      await h.tap(page, ...GRID_TILE);
      await h.sleep(400);
      const ref = h.runReference(h.script([...h.click(500, GRID_TILE), ['snap', 1000, 'setup'], ['end', 1500]]));
      await h.assertSame(page, ref, 'setup', true);
      assert.deepEqual(page.problems, []);
    } finally {
      await other.close();
      server.close();
    }
  });

  test('a new version is taken once it is all deployed and no page of the old one is open, never half', async () => {
    const {dir, server} = await siteCopy();
    const other = await h.launch({userDataDir: h.tempDir('profile')});
    const version = (page) => page.evaluate(() => [document.querySelector('meta[name=deployed]') ? 2 : 1,
                                                    window.sgDeployed || 1]);
    const visit = async () => {
      const page = await h.open(other, server.url, {kept: true});
      await offlineReady(page);
      return page;
    };
    try {
      (await visit()).close();
      // A deployment: the page and its script change, and the worker lists their new digests.
      const file = (name) => path.join(dir, name);
      const sha = (name) => require('node:crypto').createHash('sha256').update(fs.readFileSync(file(name))).digest('hex');
      const old = {js: fs.readFileSync(file('shooting-gallery.js'))};
      fs.writeFileSync(file('index.html'), fs.readFileSync(file('index.html'), 'utf8').replace('<head>', '<head>\n<meta name="deployed">'));
      fs.writeFileSync(file('shooting-gallery.js'), Buffer.concat([old.js, Buffer.from('\nwindow.sgDeployed = 2;\n')]));
      h.restamp(dir);
      let sw = fs.readFileSync(file('sw.js'), 'utf8').replace(/stand-de-tir-[0-9a-f]+/, 'stand-de-tir-0000000000000002');
      for (const name of ['index.html', 'shooting-gallery.js']) sw = sw.replace(new RegExp(`\\['${name}', '[0-9a-f]+'\\]`), `['${name}', '${sha(name)}']`);
      // Half deployed: the script is still the old one. The new worker must not take it.
      fs.writeFileSync(file('shooting-gallery.js'), old.js);
      fs.writeFileSync(file('sw.js'), sw);
      let page = await visit();
      assert.deepEqual(await version(page), [1, 1]);
      await h.sleep(1000);
      await page.close();
      page = await visit();
      assert.deepEqual(await version(page), [1, 1]);
      await page.close();
      // All deployed: the page open meanwhile keeps the old version whole; the next one has the new.
      fs.writeFileSync(file('shooting-gallery.js'), Buffer.concat([old.js, Buffer.from('\nwindow.sgDeployed = 2;\n')]));
      page = await visit();
      assert.deepEqual(await version(page), [1, 1]);
      await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        await reg.update();
        while (!reg.waiting) await new Promise((r) => setTimeout(r, 50));
      });
      await page.close();
      await h.sleep(500);
      page = await visit();
      assert.deepEqual(await version(page), [2, 2]);
      assert.deepEqual(await offlineReady(page), ['stand-de-tir-0000000000000002']);
      await page.close();
    } finally {
      await other.close();
      server.close();
    }
  });
});
