// The browser version's figures, for ./benchmark's second table: frame
// intervals in the menu and in a grid round, page load to first frame (on
// this machine, and on a slow phone network), the page's processor use, and
// what a player downloads, part by part. Prints "key value" lines.
//   node bench/web.js [BASELINE_SITE]
// With a baseline site (another build's build-web/site), its visits on the
// phone network alternate with this build's, in the same run.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const h = require('../tests/web/harness');

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const intervals = (ts) => ts.slice(1).map((t, i) => t - ts[i]);

// The frames shown and the page's main-thread task time over a stretch of real time.
async function window(page, cdp, ms) {
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const [t0, n0] = await page.evaluate(() => [performance.now(), Module.sg.frameTimes.length]);
  const busy0 = await task();
  await h.sleep(ms);
  const busy1 = await task();
  const [t1, times, lags] = await page.evaluate((n) => [performance.now(), Module.sg.frameTimes.slice(n),
                                                       Module.sg.frameLags.slice(n)], n0);
  return {intervals: intervals(times), lags, cpu: (busy1 - busy0) / ((t1 - t0) / 1000) * 100};
}

// A static host set up for brotli: it serves the compressed copy the build
// leaves beside a file (name.br) to a browser that takes it, and has every
// file checked again at each visit (unchanged, it answers 304).
async function brotliHost(folder) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(folder, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) return res.writeHead(404).end();
    const stat = fs.statSync(file), tag = `"${stat.size}-${stat.mtimeMs}"`;
    const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'ETag': tag,
                     'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding'};
    if (req.headers['if-none-match'] === tag) return res.writeHead(304, headers).end();
    const br = /\bbr\b/.test(req.headers['accept-encoding'] || '') && fs.existsSync(file + '.br');
    res.writeHead(200, br ? {...headers, 'Content-Encoding': 'br'} : headers);
    fs.createReadStream(br ? file + '.br' : file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => {
    server.close();
    server.closeAllConnections();
  }};
}

// Page load to first frame on a slow phone network, from a host that serves
// brotli: a first visit with nothing cached, then a visit again with the
// browser's cache. Returns the times (ms) and the bytes the browser received,
// for each of the urls, whose visits alternate.
// The frame counts from when its animation-frame callback runs, just before
// it is drawn: the callback's own timestamp is the frame's begin, which a
// long task ahead of it leaves behind, so that a start-up in one long task
// would look sooner than one in short tasks. Both are kept (stamp: the
// timestamp), measured alike on any build.
const PHONE = {latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8, cpu: 4};
function markFirstFrame() {
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => {
    cb(t);
    if (window.sgFirstFrameRan === undefined && window.Module && Module.sg && Module.sg.firstFrameAt >= 0) {
      window.sgFirstFrameRan = performance.now();
    }
  });
}
async function slowFirstFrames(browser, urls, runs) {
  const all = urls.map(() => ({cold: [], warm: [], coldStamp: [], warmStamp: [], coldBytes: [], warmBytes: []}));
  for (let i = 0; i < runs * urls.length; i++) {
    const got = all[i % urls.length], url = urls[i % urls.length];
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await h.putHooks(page);
    await page.evaluateOnNewDocument(markFirstFrame);
    await page.setViewport({width: 844, height: 390, isMobile: true, hasTouch: true});
    const cdp = await page.createCDPSession();
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: PHONE.latency,
      downloadThroughput: PHONE.downloadThroughput, uploadThroughput: PHONE.uploadThroughput});
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: PHONE.cpu});
    for (const visit of ['cold', 'warm']) {
      bytes = 0;
      await page.goto('about:blank');
      await page.goto(url);
      await page.waitForFunction(() => window.sgFirstFrameRan !== undefined, {timeout: 120000});
      got[visit].push(await page.evaluate(() => window.sgFirstFrameRan));
      got[visit + 'Stamp'].push(await page.evaluate(() => Module.sg.firstFrameAt));
      got[visit + 'Bytes'].push(bytes);
    }
    await context.close();
  }
  return all;
}

// Every file of the site, by its path inside it; not the compressed copies
// a host serves in their place.
function siteFiles(dir, under = '') {
  return fs.readdirSync(path.join(dir, under), {withFileTypes: true}).sort((a, b) => a.name.localeCompare(b.name))
    .filter((e) => !/\.(gz|br)$/.test(e.name))
    .flatMap((e) => e.isDirectory() ? siteFiles(dir, path.join(under, e.name)) : [path.join(under, e.name)]);
}

// A file's size as a host that serves brotli sends it: the build's own
// compressed copy when there is one.
function brotliBytes(file) {
  if (fs.existsSync(file + '.br')) return fs.statSync(file + '.br').size;
  return zlib.brotliCompressSync(fs.readFileSync(file), {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}).length;
}

async function main() {
  const siteDir = path.join(h.web, 'site');
  const baseline = process.argv[2] && path.resolve(process.argv[2]);
  const site = await h.serve(siteDir);
  const hosts = [await brotliHost(siteDir), ...(baseline ? [await brotliHost(baseline)] : [])];
  const browser = await h.launch();
  const out = (k, v) => console.log(`${k} ${v}`);
  try {
    const slow = await slowFirstFrames(browser, hosts.map((s) => s.url), 3);
    slow.forEach((got, i) => {
      for (const visit of ['cold', 'warm']) {
        const key = `web_${i ? 'base_' : ''}slow_${visit}`;
        out(`${key}_ms`, quantile(got[visit], 0.5).toFixed(0));
        out(`${key}_all`, got[visit].map((s) => s.toFixed(0)).join(' '));
        out(`${key}_stamp_ms`, quantile(got[visit + 'Stamp'], 0.5).toFixed(0));
        out(`${key}_bytes`, quantile(got[visit + 'Bytes'], 0.5));
      }
    });

    // Page load to first frame: navigation start is 0 on the page's clock.
    const starts = [];
    for (let i = 0; i < 5; i++) {
      const page = await h.open(browser, site.url);
      await page.waitForFunction(() => Module.sg.firstFrameAt >= 0);
      starts.push(await page.evaluate(() => Module.sg.firstFrameAt));
      await page.close();
    }
    out('web_first_frame_ms', quantile(starts, 0.5).toFixed(1));
    out('web_first_frame_all', starts.map((s) => s.toFixed(0)).join(' '));

    const page = await h.open(browser, site.url);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    await h.sleep(500);
    // The display's refresh, as the page's animation frames see it with nothing else to do.
    const refresh = await page.evaluate(() => new Promise((resolve) => {
      const ts = [];
      const step = (t) => { ts.push(t); if (ts.length < 61) requestAnimationFrame(step); else resolve(ts); };
      requestAnimationFrame(step);
    }));
    const refreshMs = quantile(intervals(refresh), 0.5);
    out('web_refresh_ms', refreshMs.toFixed(2));

    const menu = await window(page, cdp, 4000);
    out('web_menu_median_ms', quantile(menu.intervals, 0.5).toFixed(2));
    out('web_menu_p95_ms', quantile(menu.intervals, 0.95).toFixed(2));
    out('web_menu_cpu_pct', menu.cpu.toFixed(2));

    const press = async ([x, y]) => {
      await page.mouse.move(...await h.pagePoint(page, x, y));
      await page.mouse.down();
      await page.mouse.up();
    };
    await press([225, 295]);
    await h.sleep(500);
    await press([85, 561]);
    await h.sleep(6000);  // the countdown, then the round's first second
    const round = await window(page, cdp, 6000);
    out('web_round_median_ms', quantile(round.intervals, 0.5).toFixed(2));
    out('web_round_p95_ms', quantile(round.intervals, 0.95).toFixed(2));
    out('web_round_max_ms', Math.max(...round.intervals).toFixed(2));
    // A paced frame is handed over once its 50 ms have passed; it is late
    // when a refresh goes by before it shows.
    out('web_round_lag_max_ms', Math.max(...round.lags).toFixed(2));
    out('web_round_late', round.lags.filter((l) => l > refreshMs + 1).length);
    out('web_round_frames', round.intervals.length);
    out('web_round_cpu_pct', round.cpu.toFixed(2));
    await page.close();
  } finally {
    await browser.close();
    site.close();
    for (const s of hosts) s.close();
  }

  let raw = 0, gz = 0;
  for (const f of siteFiles(siteDir)) {
    const bytes = fs.readFileSync(path.join(siteDir, f));
    const g = zlib.gzipSync(bytes, {level: 9}).length;
    out('web_file', `${f} ${bytes.length} ${g}`);
    raw += bytes.length;
    gz += g;
  }
  out('web_total_bytes', raw);
  out('web_total_gz_bytes', gz);
  // What the first frame waits for, part by part, and how long the phone
  // network takes to bring it: the limit no start-up work can go below.
  const parts = [['page', 'index.html'], ['script', 'shooting-gallery.js'], ['wasm', 'shooting-gallery.wasm'],
                 ['data', 'shooting-gallery.data']];
  for (const [i, dir] of [siteDir, baseline].entries()) {
    if (!dir) continue;
    let br = 0;
    for (const [part, f] of parts) {
      const b = brotliBytes(path.join(dir, f));
      if (!i) out('web_part', `${part} ${f} ${b}`);
      br += b;
    }
    out(`web_${i ? 'base_' : ''}parts_br_bytes`, br);
    out(`web_${i ? 'base_' : ''}network_limit_ms`, (br / PHONE.downloadThroughput * 1000).toFixed(0));
  }
  const single = fs.readFileSync(path.join(h.web, 'shooting-gallery.html'));
  out('web_single_bytes', single.length);
  out('web_single_gz_bytes', zlib.gzipSync(single, {level: 9}).length);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
