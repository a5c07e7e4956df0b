// Clicks and taps made before the first frame, in Chromium and Firefox:
// from the moment the game's start-up runs they wait for the menu's first
// pump, as on the desktop, the mouse's as well as a finger's; made while
// the files are still coming, before it, they are nobody's.
'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const h = require('./harness');

const QUITTER = [340, 570];
const VIEW = {width: 1024, height: 768};

let site;
const browsers = {};
before(async () => {
  site = await h.serve(path.join(h.web, 'site'));
  browsers.chromium = await h.launch();
  browsers.firefox = await h.launchFirefox();
});
after(async () => {
  for (const b of Object.values(browsers)) await b.close();
  site.close();
});

// Run in the page before its own scripts: holds it at the start-up's read of
// the stored best scores, when the game has taken the input and its frame
// is still hidden under the loading screen; or before the start-up, at the
// program's making. sgRelease() lets it go on.
function hold(at) {
  const held = new Promise((resolve) => { window.sgRelease = resolve; });
  if (at === 'start-up') {
    const open = IDBFactory.prototype.open;
    IDBFactory.prototype.open = function(...args) {
      window.sgHeld = true;
      const later = {};
      held.then(() => {
        const req = open.apply(this, args);
        req.onupgradeneeded = (e) => later.onupgradeneeded && later.onupgradeneeded(e);
        req.onsuccess = (e) => {
          later.result = req.result;
          later.onsuccess(e);
        };
        req.onerror = (e) => later.onerror && later.onerror(e);
      });
      return later;
    };
  } else {
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = function(...args) {
      window.sgHeld = true;
      return held.then(() => instantiate.apply(WebAssembly, args));
    };
  }
}

// Where a frame point will be once the frame is laid out in the window.
function placeOf([x, y]) {
  const scale = Math.min(VIEW.width / 800, VIEW.height / 600);
  return [Math.floor((VIEW.width - 800 * scale) / 2) + x * scale, Math.floor((VIEW.height - 600 * scale) / 2) + y * scale];
}

const ended = (page) => page.evaluate(() => document.getElementById('ended').textContent);

describe('a click or a tap on Quitter before the first frame', () => {
  for (const which of ['chromium', 'firefox']) {
    for (const how of ['mouse', 'finger']) {
      for (const [at, quits] of [['start-up', true], ['download', false]]) {
        test(`${which}, by ${how}, during the ${at}: ${quits ? 'the game ends at its first frame' : 'the menu plays on'}`, async () => {
          const page = await (await browsers[which].createBrowserContext()).newPage();
          await h.setViewport(page, {...VIEW, hasTouch: how === 'finger'});
          await h.putHooks(page);
          await page.evaluateOnNewDocument(hold, at);
          await page.goto(site.url);
          await page.waitForFunction((a) => window.sgHeld && (a !== 'start-up' || (window.Module && Module.sg)),
                                     {timeout: 20000}, at);
          assert.equal(await page.evaluate(() => !!document.getElementById('loading')), true);
          const [x, y] = placeOf(QUITTER);
          if (how === 'mouse') await page.mouse.click(x, y);
          else await page.touchscreen.tap(Math.round(x), Math.round(y));
          await page.evaluate(() => window.sgRelease());
          if (quits) {
            await page.waitForFunction(() => document.getElementById('ended').textContent !== '', {timeout: 10000});
            assert.equal(await ended(page), 'La partie est terminée.');
          } else {
            await page.waitForFunction(() => !document.getElementById('loading'), {timeout: 10000});
            await h.sleep(500);
            assert.equal(await ended(page), '');
          }
          await page.close();
        });
      }
    }
  }
});
