// The browser version's figures, for ./benchmark's second table: frame
// intervals in the menu and in a grid round, page load to first frame (on
// this machine, and on a slow phone network), the page's processor use, and
// what a player downloads. Prints "key value" lines.
'use strict';
const fs = require('node:fs');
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

// Page load to first frame on a slow phone network, from a host that gzips:
// a first visit with nothing cached, then a visit again with the browser's
// cache. Returns the times (ms) and the bytes the browser received.
const PHONE = {latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8, cpu: 4};
async function slowFirstFrames(browser, url, runs) {
  const got = {cold: [], warm: [], coldBytes: [], warmBytes: []};
  for (let i = 0; i < runs; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await h.putHooks(page);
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
      await page.waitForFunction(() => window.Module && Module.sg && Module.sg.firstFrameAt >= 0, {timeout: 120000});
      got[visit].push(await page.evaluate(() => Module.sg.firstFrameAt));
      got[visit + 'Bytes'].push(bytes);
    }
    await context.close();
  }
  return got;
}

// Every file of the site, by its path inside it; not the compressed copies
// a host serves in their place.
function siteFiles(dir, under = '') {
  return fs.readdirSync(path.join(dir, under), {withFileTypes: true}).sort((a, b) => a.name.localeCompare(b.name))
    .filter((e) => !/\.(gz|br)$/.test(e.name))
    .flatMap((e) => e.isDirectory() ? siteFiles(dir, path.join(under, e.name)) : [path.join(under, e.name)]);
}

async function main() {
  const site = await h.serve(path.join(h.web, 'site'));
  const hosted = await h.serve(path.join(h.web, 'site'), {host: true});
  const browser = await h.launch();
  const out = (k, v) => console.log(`${k} ${v}`);
  try {
    const slow = await slowFirstFrames(browser, hosted.url, 3);
    for (const visit of ['cold', 'warm']) {
      out(`web_slow_${visit}_ms`, quantile(slow[visit], 0.5).toFixed(0));
      out(`web_slow_${visit}_all`, slow[visit].map((s) => s.toFixed(0)).join(' '));
      out(`web_slow_${visit}_bytes`, quantile(slow[visit + 'Bytes'], 0.5));
    }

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
    hosted.close();
  }

  let raw = 0, gz = 0;
  for (const f of siteFiles(path.join(h.web, 'site'))) {
    const bytes = fs.readFileSync(path.join(h.web, 'site', f));
    const g = zlib.gzipSync(bytes, {level: 9}).length;
    out('web_file', `${f} ${bytes.length} ${g}`);
    raw += bytes.length;
    gz += g;
  }
  out('web_total_bytes', raw);
  out('web_total_gz_bytes', gz);
  const single = fs.readFileSync(path.join(h.web, 'shooting-gallery.html'));
  out('web_single_bytes', single.length);
  out('web_single_gz_bytes', zlib.gzipSync(single, {level: 9}).length);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
