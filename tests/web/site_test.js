// The site as a player meets it on a slow or broken network: the loading
// screen and its bar before the first frame, a file that does not come told
// in words with a button that loads again, and a new version offered on the
// menu and taken by its button, never in a round.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const {after, before, describe, test} = require('node:test');
const h = require('./harness');

const {GRID_TILE, START, MENU} = h;

const browsers = {};
before(async () => {
  browsers.chromium = await h.launch();
  browsers.firefox = await h.launchFirefox();
});
after(async () => {
  for (const b of Object.values(browsers)) await b.close();
});

// A page that may never get its first frame: h.open would wait for one.
async function visit(browser, url) {
  const page = await (await browser.createBrowserContext()).newPage();
  page.problems = [];
  page.logged = [];
  // Firefox logs it as an error when the page stops the compiler's stream of a file gone wrong.
  page.on('pageerror', (e) => { if (!/^Failed to read data from the ReadableStream/.test(e.message)) page.problems.push(e.message); });
  page.on('console', (m) => page.logged.push(m.text()));
  await page.goto(url);
  return page;
}

const loadingScreen = (page) => page.evaluate(() => {
  const l = document.getElementById('loading');
  return l && {failed: l.className === 'failed', title: l.querySelector('h1').textContent,
               said: document.getElementById('failed').textContent,
               button: getComputedStyle(document.getElementById('retry')).display !== 'none' &&
                       document.getElementById('retry').textContent};
});

// The page as players get it, with no hook for the test: its first frame is what they see.
const shown = () => !document.getElementById('loading') && getComputedStyle(document.getElementById('screen')).visibility === 'visible';
const firstFrame = (page) => page.waitForFunction(shown, {timeout: 20000});

describe('a file that does not come', () => {
  // Every way a host or a network spoils one of the page's files: the bytes a player would get.
  const html = Buffer.from('<!doctype html>\n<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n');
  const flipped = (b) => {
    const c = Buffer.from(b);
    for (let i = c.length >> 2; i < Math.min(c.length, (c.length >> 2) + 200000); i++) c[i] ^= 0x5a;
    return c;
  };
  const spoils = [
    ['missing', null],
    ['cut short', (b) => b.subarray(0, Math.min(5000, b.length >> 1))],
    ['corrupt at its full length', flipped],
    ['an HTML page in its place', () => html],
  ];
  const cases = [];
  for (const file of ['shooting-gallery.js', 'shooting-gallery.wasm', 'shooting-gallery.data']) {
    for (const [how, spoil] of spoils) cases.push([`${file} ${how}`, file, spoil]);
  }
  for (const which of ['chromium', 'firefox']) {
    for (const [name, file, spoil] of cases) {
      test(`${which}: ${name} is named on the page in French, and Réessayer loads the game once it is back`, async () => {
        const dir = h.copySite('broken');
        const kept = fs.readFileSync(path.join(dir, file));
        if (spoil) fs.writeFileSync(path.join(dir, file), spoil(kept));
        else fs.unlinkSync(path.join(dir, file));
        const site = await h.serve(dir);
        try {
          const page = await visit(browsers[which], site.url);
          await page.waitForFunction(() => document.getElementById('loading').className === 'failed', {timeout: 20000});
          const shown = await loadingScreen(page);
          assert.equal(shown.button, 'Réessayer');
          assert.match(shown.said, new RegExp(`^Le jeu n’a pas pu être chargé : le fichier ${file.replace('.', '\\.')} n’est pas arrivé`));
          // The details stay in the console.
          assert.ok(page.logged.some((l) => l.includes(`${file} could not be loaded`)), page.logged.join('\n'));

          fs.writeFileSync(path.join(dir, file), kept);
          await page.click('#retry');
          await firstFrame(page);
          assert.deepEqual(page.problems, []);
          await page.close();
        } finally {
          site.close();
        }
      });
    }
  }

  // The .wasm fails at once, the .data still arrives when the button is pressed.
  for (const which of ['chromium', 'firefox']) {
    test(`${which}: Réessayer pressed while the other file still arrives starts clean`, async () => {
      const dir = h.copySite('again');
      const file = path.join(dir, 'shooting-gallery.wasm');
      const kept = fs.readFileSync(file);
      fs.writeFileSync(file, kept.subarray(0, 5000));
      const site = await h.serve(dir, {slow: ['shooting-gallery.data']});
      try {
        const page = await visit(browsers[which], site.url);
        await page.waitForFunction(() => document.getElementById('loading').className === 'failed', {timeout: 20000});
        fs.writeFileSync(file, kept);
        await page.click('#retry');
        await firstFrame(page);
        assert.deepEqual(page.problems, []);
        // The first attempt's .data was stopped: only the second came whole.
        assert.equal(site.sent(), 1);
        await page.close();
      } finally {
        site.close();
      }
    });
  }

  test('chromium: with the network gone after the page came (an offline first visit), the same', async () => {
    const site = await h.serve(path.join(h.web, 'site'));
    try {
      const page = await (await browsers.chromium.createBrowserContext()).newPage();
      await page.setRequestInterception(true);
      let offline = true;
      page.on('request', (r) => (offline && /\.(wasm|data)$/.test(r.url()) ? r.abort('internetdisconnected') : r.continue()));
      await page.goto(site.url);
      await page.waitForFunction(() => document.getElementById('loading').className === 'failed', {timeout: 20000});
      assert.match((await loadingScreen(page)).said, /^Le jeu n’a pas pu être chargé : le fichier shooting-gallery\.(wasm|data) n’est pas arrivé/);
      offline = false;
      await page.click('#retry');
      await firstFrame(page);
      await page.close();
    } finally {
      site.close();
    }
  });
});

describe('the page players get', () => {
  for (const which of ['chromium', 'firefox']) {
    for (const kind of ['site', 'one-file page']) {
      test(`${which}: the ${kind} hands the game's host and files to no script of the page, through the game and its end`, async () => {
        const site = await h.serve(path.join(h.web, 'site'));
        try {
          const context = await browsers[which].createBrowserContext();
          const page = await context.newPage();
          await page.evaluateOnNewDocument(() => { window.sgBefore = Object.getOwnPropertyNames(window); });
          await page.goto(kind === 'site' ? site.url : pathToFileURL(path.join(h.web, 'shooting-gallery.html')).href);
          await firstFrame(page);
          // Beside puppeteer's own bindings.
          const added = () => page.evaluate(() => [Object.getOwnPropertyNames(window)
            .filter((n) => !sgBefore.includes(n) && n !== 'sgBefore' && !/ariaQuerySelector/.test(n)),
                                                   Object.getOwnPropertyNames(Module).filter((n) => /^sg$|sgExitStatus/.test(n))]);
          assert.deepEqual(await added(), [['Module'], []]);
          // Quitter, on the menu.
          const [x, y] = await page.evaluate(() => {
            const r = document.getElementById('screen').getBoundingClientRect();
            return [r.left + 340 * r.width / 800, r.top + 570 * r.height / 600];
          });
          await page.mouse.move(x, y);
          await page.mouse.down();
          await page.mouse.up();
          await page.waitForFunction(() => document.getElementById('ended').textContent === 'La partie est terminée.', {timeout: 10000});
          assert.deepEqual(await added(), [['Module'], []]);
          await context.close();
        } finally {
          site.close();
        }
      });
    }
  }
});

describe('the loading screen', () => {
  test('shows the name and a bar filling with the bytes received, and the first frame takes its place unshifted', async () => {
    const site = await h.serve(path.join(h.web, 'site'));
    try {
      const page = await (await browsers.chromium.createBrowserContext()).newPage();
      await page.setViewport({width: 844, height: 390, isMobile: true, hasTouch: true});
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      // About two seconds for the site's 3 MB, served uncompressed.
      await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 20, downloadThroughput: 1.5e6,
                                                          uploadThroughput: 1e6});
      await page.evaluateOnNewDocument(() => {
        window.sgShifts = 0;
        new PerformanceObserver((l) => { for (const e of l.getEntries()) window.sgShifts += e.value; })
          .observe({type: 'layout-shift', buffered: true});
      });
      await page.goto(site.url);
      const seen = [];
      for (const end = Date.now() + 20000; Date.now() < end; await h.sleep(50)) {
        const now = await page.evaluate(() => {
          const bar = document.getElementById('bar');
          return {frame: !document.getElementById('loading'), loading: !!bar,
                  at: bar && Number(bar.getAttribute('aria-valuenow')),
                  title: bar && document.querySelector('#loading h1').textContent,
                  hidden: getComputedStyle(document.getElementById('screen')).visibility === 'hidden'};
        });
        if (now.frame) break;
        if (now.loading) seen.push(now);
      }
      const under = seen.filter((s) => s.at > 0 && s.at < 100);
      assert.ok(under.length >= 3, `the bar in steps: ${seen.map((s) => s.at).join(' ')}`);
      assert.ok(seen.every((s, i) => s.title === 'Stand de tir' && s.hidden && (i === 0 || s.at >= seen[i - 1].at)));
      await firstFrame(page);
      assert.equal(await page.evaluate(() => window.sgShifts), 0);
      await page.close();
    } finally {
      site.close();
    }
  });
});

describe('a new version', () => {
  test('is offered on the menu, never in a round, and its button takes it whole at once', async () => {
    const dir = h.copySite('update');
    const site = await h.serve(dir);
    const browser = await h.launch({userDataDir: h.tempDir('profile')});
    try {
      const open = async () => {
        const page = await h.open(browser, site.url, {kept: true});
        await page.evaluate(() => navigator.serviceWorker.ready);
        return page;
      };
      (await open()).close();
      const page = await open();
      const offered = () => page.evaluate(() => document.getElementById('update').className === 'offered');
      const press = async (at) => {
        await page.mouse.move(...await h.pagePoint(page, ...at));
        await page.mouse.down();
        await page.mouse.up();
      };
      // Nothing waiting: nothing offered.
      await h.sleep(300);
      assert.equal(await offered(), false);
      // In a round when the new version is deployed.
      await press(GRID_TILE);
      await h.sleep(300);
      await press(START);
      await h.sleep(300);
      const file = (name) => path.join(dir, name);
      const sha = (name) => crypto.createHash('sha256').update(fs.readFileSync(file(name))).digest('hex');
      fs.writeFileSync(file('index.html'), fs.readFileSync(file('index.html'), 'utf8').replace('<head>', '<head>\n<meta name="deployed">'));
      const sw = fs.readFileSync(file('sw.js'), 'utf8').replace(/stand-de-tir-[0-9a-f]+/, 'stand-de-tir-0000000000000002')
        .replace(/\['index\.html', '[0-9a-f]+'\]/, `['index.html', '${sha('index.html')}']`);
      fs.writeFileSync(file('sw.js'), sw);
      await page.evaluate(async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        await reg.update();
        while (!reg.waiting) await new Promise((r) => setTimeout(r, 50));
      });
      // Through the countdown and into the round: not a word of it.
      for (let i = 0; i < 20; i++, await h.sleep(300)) assert.equal(await offered(), false);
      await press(MENU);
      await page.waitForFunction(() => document.getElementById('update').className === 'offered', {timeout: 5000});
      assert.equal(await page.evaluate(() => document.querySelector('#update span').textContent), 'Nouvelle version disponible');
      const reloaded = page.waitForNavigation();
      await page.click('#take');
      await reloaded;
      await page.waitForFunction(() => window.Module && Module.sg && Module.sg.firstFrameAt >= 0, {timeout: 10000});
      assert.deepEqual(await page.evaluate(async () => [!!document.querySelector('meta[name=deployed]'),
        (await caches.keys()).filter((k) => k.startsWith('stand-de-tir-')), document.getElementById('update').className]),
      [true, ['stand-de-tir-0000000000000002'], '']);
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      await browser.close();
      site.close();
    }
  });
});
