// What the browser tests share: a static server, Debian's chromium through
// puppeteer-core, scripted runs of the page (scripted.js, put into it), and
// the same scripts on the headless host (sg_web_reference) to set the page's
// frames beside.
'use strict';
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {after, before} = require('node:test');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '../..');
const web = process.env.SG_WEB_BUILD || path.join(root, 'build-web');
// The pages with emscripten's run-time checks (tests/web/checked.sh).
const checked = process.env.SG_WEB_CHECKED === '1';
const native = process.env.SG_NATIVE_BUILD || path.join(root, 'build');
const reference = path.join(native, 'tests/web/sg_web_reference');
const gameFiles = ['Target1.bmp', 'Target2.bmp', 'Target3.bmp', 'Bullets.bmp', 'Mire.bmp', 'back.bmp', 'Mire2.bmp',
                   'back2.bmp', 'back22.bmp', 'back21.bmp', 'Menu1.bmp', 'Menu2.bmp', 'fire.wav', 'reload.wav'];
const T0 = 1000000;  // where both virtual clocks start
const scriptRunner = fs.readFileSync(path.join(__dirname, 'scripted.js'), 'utf8');
const hooks = fs.readFileSync(path.join(__dirname, 'hooks.js'), 'utf8');

// The page's host handed to a test (hooks.js), put into a page before it loads.
async function putHooks(page) {
  await page.evaluateOnNewDocument((text) => { (0, eval)(text); }, hooks);
}

// The one-file page with its host handed over as the site's is by hooks.js,
// written to a copy.
function exposedPage(from, to) {
  const page = fs.readFileSync(from, 'utf8'), end = '\n})(Module);\n</script>';
  assert.ok(page.includes(end), 'the one-file page runs its script inside a function');
  fs.writeFileSync(to, page.replace(end, '\nSG.FS = FS;\nModule.sg = SG;' + end));
}

// Cell centres of the 4 x 4 shooting grid, and the buttons.
const cell = (i) => [69 + 50.5 + 101 * (i % 4), 48 + 50.5 + 101 * Math.floor(i / 4)];
const GRID_TILE = [225, 295], SCOPE_TILE = [575, 295], START = [85, 561], MENU = [202, 561];
const click = (at, [x, y]) => [['move', at, x, y], ['click', at]];

function tempDir(name) { return fs.mkdtempSync(path.join(os.tmpdir(), `sg-web-${name}-`)); }

// A plain static server over a folder, on a free port of the loopback.
// As a web host (host set), it gzips for a browser that takes it and has
// every file checked again at each visit: unchanged, it answers 304.
// The files named in slow come in pieces of 64 KB, 20 ms apart.
async function serve(folder, {host = false, slow = []} = {}) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const gzipped = new Map();
  let sent = 0;
  const server = http.createServer((req, res) => {
    const file = path.join(folder, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    const target = file.endsWith('/') ? path.join(file, 'index.html') : file;
    if (!target.startsWith(folder) || !fs.existsSync(target) || fs.statSync(target).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const headers = {'Content-Type': types[path.extname(target)] || 'application/octet-stream'};
    if (host) {
      const stat = fs.statSync(target), tag = `"${stat.size}-${stat.mtimeMs}"`;
      Object.assign(headers, {'ETag': tag, 'Last-Modified': stat.mtime.toUTCString(), 'Cache-Control': 'no-cache',
                              'Vary': 'Accept-Encoding'});
      if (req.headers['if-none-match'] === tag) {
        res.writeHead(304, headers).end();
        return;
      }
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        if (!gzipped.has(tag + target)) gzipped.set(tag + target, zlib.gzipSync(fs.readFileSync(target), {level: 9}));
        res.writeHead(200, {...headers, 'Content-Encoding': 'gzip'}).end(gzipped.get(tag + target));
        return;
      }
    }
    res.writeHead(200, headers);
    if (slow.includes(path.basename(target))) {
      const bytes = fs.readFileSync(target);
      const send = (at) => {
        if (at >= bytes.length) {
          sent++;
          return res.end();
        }
        if (!res.destroyed) res.write(bytes.subarray(at, at + 65536), () => setTimeout(send, 20, at + 65536));
      };
      send(0);
      return;
    }
    fs.createReadStream(target).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  // sent(): how many times a slow file was sent whole.
  return {url: `http://127.0.0.1:${server.address().port}/`, sent: () => sent, close: () => {
    server.close();
    server.closeAllConnections();
  }};
}

function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  return process.env.CHROMIUM || '/usr/bin/chromium';
}

// extraArgs: Chromium's own switches beside the harness's.
async function launch({extraArgs = [], ...options} = {}) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', ...extraArgs];
  // Chromium will not start as root with its sandbox; the players are not root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: chromium(), headless: true, args, ...options});
}

// Debian's Firefox ESR, driven over WebDriver BiDi.
async function launchFirefox(options = {}) {
  return puppeteer.launch({browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
                           headless: true, ...options});
}

// init: a function run in the page before any of its own scripts, with
// initArgs. Each page has storage of its own unless kept is set: then it
// shares the browser's profile.
// device: a phone's or tablet's screen, {width, height, mobile: true}, with touch.
async function open(browser, url, {width = 1024, height = 768, device, script, init, initArgs = [], kept = false} = {}) {
  const context = kept ? browser.defaultBrowserContext() : await browser.createBrowserContext();
  const page = await context.newPage();
  if (!kept) page.once('close', () => context.close().catch(() => {}));
  page.problems = [];
  page.requests = [];
  page.on('pageerror', (e) => page.problems.push(e.message));
  page.refused = [];
  page.on('request', (r) => page.requests.push(r.url()));
  page.on('response', (r) => { if (r.status() >= 400) page.refused.push(`${r.status()} ${r.url()}`); });
  await setViewport(page, device ? screenOf(device) : {width, height});
  await putHooks(page);
  if (init) await page.evaluateOnNewDocument(init, ...initArgs);
  // The script and what runs it are the test's own: the site players get knows nothing of them.
  if (script !== undefined) {
    await page.evaluateOnNewDocument((s, runner) => {
      window.sgScript = s;
      (0, eval)(runner);
    }, script, scriptRunner);
  }
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.sg && (Module.sg.firstFrameAt >= 0 || Module.sg.script ||
                             window.sgExitStatus !== undefined), {timeout: 10000});
  return page;
}

// Chromium's emulation of a phone or tablet held as {width, height} says.
// Firefox ESR 140 (Debian 12 before its security updates) knows no screen
// orientation command, which puppeteer sends beside the size: the size is
// set all the same.
async function setViewport(page, viewport) {
  try {
    await page.setViewport(viewport);
  } catch (e) {
    if (!/setScreenOrientationOverride/.test(e.message)) throw e;
    await page.waitForFunction((w, ht) => innerWidth === w && innerHeight === ht, {}, viewport.width, viewport.height);
  }
}

function screenOf({width, height}) {
  return {width, height, isMobile: true, hasTouch: true, deviceScaleFactor: 2, isLandscape: width > height};
}

// The canvas's box, and the page's, in CSS pixels.
function layoutOf(page) {
  return page.evaluate(() => {
    const r = Module.sg.canvas.getBoundingClientRect(), d = document.documentElement;
    return {box: [r.left, r.top, r.width, r.height], window: [innerWidth, innerHeight],
            scrolls: d.scrollWidth > innerWidth || d.scrollHeight > innerHeight, zoom: visualViewport.scale};
  });
}

// A finger's tap at a frame point.
async function tap(page, x, y) {
  await page.touchscreen.tap(...await pagePoint(page, x, y));
}

// Fingers through the DevTools protocol, as players put them down: each
// touchStart and touchMove lists every finger down, a touchEnd the fingers
// that lift, the others staying down. Points are frame points, or CSS
// pixels of the page with css set.
async function fingers(page) {
  const cdp = await page.createCDPSession();
  const down = new Map();
  const send = (type, ids) => cdp.send('Input.dispatchTouchEvent', {type, touchPoints: ids.map((id) => {
    const [x, y] = down.get(id);
    return {id, x, y, radiusX: 4, radiusY: 4, force: 1};
  })});
  return {
    down: async (id, x, y, css = false) => {
      down.set(id, css ? [x, y] : await pagePoint(page, x, y));
      await send('touchStart', [...down.keys()]);
    },
    // By CSS pixels from where the finger is.
    move: async (id, dx, dy) => {
      const [x, y] = down.get(id);
      down.set(id, [x + dx, y + dy]);
      await send('touchMove', [...down.keys()]);
    },
    up: async (id) => {
      await send('touchEnd', [id]);
      down.delete(id);
    },
    tap: async function(id, x, y) {
      await this.down(id, x, y);
      await this.up(id);
    },
  };
}

// A script's text from [kind, at (from T0), ...] rows.
function script(rows) {
  return rows.map(([kind, at, ...rest]) => [kind, T0 + at, ...rest].join(' ')).join('\n') + '\n';
}

// Runs a script on the headless host over a copy of the game's files.
function runReference(text, {without = [], files = {}} = {}) {
  const dir = tempDir('ref');
  fs.mkdirSync(path.join(dir, 'game'));
  fs.mkdirSync(path.join(dir, 'out'));
  for (const f of gameFiles) if (!without.includes(f)) fs.copyFileSync(path.join(native, 'game', f), path.join(dir, 'game', f));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, 'game', name), bytes);
  fs.writeFileSync(path.join(dir, 'script.txt'), text);
  execFileSync(reference, [path.join(dir, 'game'), path.join(dir, 'script.txt'), path.join(dir, 'out')], {stdio: 'pipe'});
  const out = (name) => path.join(dir, 'out', name);
  const lines = (name) => fs.readFileSync(out(name), 'utf8').split('\n').filter((l) => l);
  return {
    folder: dir,
    frame: (name) => fs.readFileSync(out(`${name}.rgba`)),
    texts: (name) => lines(`${name}.txt`),
    plays: lines('plays.txt').map((l) => {
      const [file, at, volume, pan] = l.split(' ');
      return {file, at: Number(at), volume: Number(volume), pan: Number(pan)};
    }),
    errors: lines('errors.txt'),
    saved: () => fs.readFileSync(path.join(dir, 'game', 'Save.dat')),
    log: () => fs.readFileSync(path.join(dir, 'out', 'shooting-gallery', 'rounds.csv')),
  };
}

// Waits until the page has taken every snapshot its script asks for.
async function waitForSnaps(page, names, timeout = 60000) {
  await page.waitForFunction((n) => n.every((k) => Module.sg.snaps[k]), {timeout, polling: 100}, names);
}

// A frame the page took, or the canvas as it is now: 800 x 600 RGBA.
async function canvasFrame(page, snap) {
  const b64 = await page.evaluate((name) => {
    const d = name ? Module.sg.snaps[name] : Module.sg.ctx.getImageData(0, 0, 800, 600).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  }, snap || null);
  return Buffer.from(b64, 'base64');
}

// Where two frames differ: null when they are the same.
function difference(a, b) {
  if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
  let count = 0, first = -1;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      if (first < 0) first = i / 4;
      count++;
    }
  }
  if (!count) return null;
  const x = first % 800, y = Math.floor(first / 800);
  return `${count} pixels differ, the first at (${x}, ${y}): ` +
         `page ${[...a.subarray(first * 4, first * 4 + 4)]}, desktop ${[...b.subarray(first * 4, first * 4 + 4)]}`;
}

// Writes a differing pair of frames as raw RGBA files; returns where.
function keepFrames(name, page, desktop) {
  const dir = tempDir('frames');
  fs.writeFileSync(path.join(dir, `${name}.page.rgba`), page);
  fs.writeFileSync(path.join(dir, `${name}.desktop.rgba`), desktop);
  return `800 x 600 RGBA in ${dir}`;
}

// Fails unless the page's frame (a snapshot, or live: the canvas now) is the desktop's.
async function assertSame(page, ref, name, live = false) {
  const frame = await canvasFrame(page, live ? null : name);
  const diff = difference(frame, ref.frame(name));
  // Both frames are kept for a person to look at.
  if (diff) assert.fail(`frame "${name}": ${diff} (${keepFrames(name, frame, ref.frame(name))})`);
}

// The live frame becomes the reference's within ms: for a frame that shows
// for a while (a countdown's number) after input the page takes in real time,
// which a busy machine delays.
async function assertBecomes(page, ref, name, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (!difference(await canvasFrame(page, null), ref.frame(name))) return;
    await sleep(50);
  }
  await assertSame(page, ref, name, true);
}

// A frame point to the page's coordinates, for a canvas scaled into the viewport.
async function pagePoint(page, x, y) {
  const r = await page.evaluate(() => { const b = Module.sg.canvas.getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; });
  return [r[0] + x * r[2] / 800, r[1] + y * r[3] / 600];
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The site served and a browser started before a test file's cases, both
// closed after them; their fields are set once the cases run.
function withSite(launchBrowser) {
  const run = {};
  before(async () => {
    run.site = await serve(path.join(web, 'site'));
    run.browser = await launchBrowser();
  });
  after(async () => {
    if (run.browser) await run.browser.close();
    if (run.site) run.site.close();
  });
  return run;
}

// A copy of the site in a folder of its own, for a case that changes it.
function copySite(name) {
  const dir = tempDir(name);
  for (const f of fs.readdirSync(path.join(web, 'site'))) fs.copyFileSync(path.join(web, 'site', f), path.join(dir, f));
  return dir;
}

// The page's list of its files' sizes and digests made again, as the build
// would write it, for a site whose files a case changed.
function restamp(dir) {
  const index = path.join(dir, 'index.html');
  const page = fs.readFileSync(index, 'utf8').replace(/\['(shooting-gallery\.\w+)', \d+, '[0-9a-f]{64}'\]/g, (all, name) => {
    const bytes = fs.readFileSync(path.join(dir, name));
    return `['${name}', ${bytes.length}, '${crypto.createHash('sha256').update(bytes).digest('hex')}']`;
  });
  assert.ok(page !== fs.readFileSync(index, 'utf8'), 'the page lists its files');
  fs.writeFileSync(index, page);
}

// Menu, grid set-up, a grid round shooting every cell in turn, its results,
// back to the menu, and a scope round's view: each frame and sound must be
// the desktop's.
async function playsWholeGame(browser, site) {
  const rows = [['snap', 400, 'menu'], ...click(500, GRID_TILE), ['snap', 1000, 'setup'], ...click(1200, START)];
  for (let t = 6500, i = 0; t < 20000; t += 150, i++) rows.push(...click(t, cell(i % 16)));
  rows.push(['snap', 9000, 'round'], ['snap', 23000, 'results'], ...click(24000, MENU), ...click(25000, SCOPE_TILE),
            ...click(26000, START), ['move', 31500, 400, 300], ['snap', 32500, 'scope'], ['end', 33000]);
  const text = script(rows);
  const ref = runReference(text);
  const page = await open(browser, site.url, {script: text});
  const names = ['menu', 'setup', 'round', 'results', 'scope'];
  await waitForSnaps(page, names);
  for (const name of names) await assertSame(page, ref, name);
  // The round shot targets: some hit, some missed.
  assert.ok(ref.texts('results').some((t) => /^% de réussite : [1-9]/.test(t)), ref.texts('results').join('|'));
  const plays = await page.evaluate(() => Module.sg.plays.map((p) => ({file: p.file, at: p.at, volume: p.volume, pan: p.pan})));
  assert.deepEqual(plays.slice(0, ref.plays.length), ref.plays.slice(0, plays.length));
  assert.ok(plays.length > 50 && plays.every((p) => p.file === 'fire.wav' || p.file === 'reload.wav'));
  assert.deepEqual(page.problems, []);
  await page.close();
}

// Reads one file of the page's storage, as the browser keeps it.
function storedFile(page, file) {
  return page.evaluate((f) => new Promise((resolve, reject) => {
    const req = indexedDB.open('/game');
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const get = req.result.transaction('FILE_DATA').objectStore('FILE_DATA').get(f);
      get.onsuccess = () => { req.result.close(); const c = get.result && get.result.contents;
        resolve(c ? [...new Uint8Array(c.buffer, c.byteOffset, c.byteLength)] : null);
      };
      get.onerror = () => reject(get.error);
    };
  }), file);
}

// A best score the page kept: mode 1 the grid's, 2 the scope's.
async function storedBest(page, mode) {
  const bytes = await storedFile(page, '/game/Save.dat');
  const at = (mode - 1) * 128;
  return bytes && bytes.length >= at + 2 ? Buffer.from(bytes).readInt16LE(at) : null;
}

// Fingers as h.fingers gives them, through puppeteer's touch screen, which
// Firefox has too; the fingers land on whole CSS pixels.
function touches(page) {
  const held = new Map();
  return {
    down: async (id, x, y, css = false) => {
      const at = (css ? [x, y] : await pagePoint(page, x, y)).map(Math.round);
      held.set(id, {at, handle: await page.touchscreen.touchStart(...at)});
    },
    move: async (id, dx, dy) => {
      const t = held.get(id);
      t.at = [t.at[0] + dx, t.at[1] + dy];
      await t.handle.move(...t.at);
    },
    up: async (id) => {
      await held.get(id).handle.end();
      held.delete(id);
    },
    tap: async function(id, x, y) {
      await this.down(id, x, y);
      await this.up(id);
    },
  };
}

// Into a grid round by taps; then a thumb rests on the black margin, at
// thumb (CSS pixels), creeping by creep pixels before each of the other
// hand's taps on three cells: each tap must shoot once, where it lands.
// f: fingers, as h.fingers or h.touches gives them.
async function tapsBesideRestingThumb(page, f, thumb, creep) {
  const tapAt = async (p) => {
    await f.tap(2, ...p);
    await sleep(300);
  };
  await tapAt(GRID_TILE);
  await tapAt(START);
  await sleep(5300);
  await f.down(1, ...thumb, true);
  const shots = () => page.evaluate(() => Module.sg.plays.filter((p) => p.file === 'fire.wav').length);
  for (const i of [0, 5, 10]) {
    for (let moved = 0; moved < creep; moved += 3) await f.move(1, 0, -3);
    const before = await shots();
    await tapAt(cell(i));
    const [x, y] = await page.evaluate(() => Module.sg.pointer);
    assert.ok(Math.abs(x - cell(i)[0]) < 1 && Math.abs(y - cell(i)[1]) < 1, `cell ${i}: the shot at ${x}, ${y}`);
    assert.equal(await shots(), before + 1, `cell ${i}`);
  }
  await f.up(1);
}

module.exports = {root, web, checked, native, gameFiles, T0, cell, GRID_TILE, SCOPE_TILE, START, MENU, click, tempDir, serve,
                  launch, launchFirefox, open, screenOf, layoutOf, tap, fingers, script, runReference, waitForSnaps, canvasFrame, difference, keepFrames, assertSame, pagePoint,
                  sleep, storedFile, storedBest, playsWholeGame, withSite, copySite, touches, tapsBesideRestingThumb,
                  restamp, putHooks, exposedPage, setViewport, assertBecomes};
