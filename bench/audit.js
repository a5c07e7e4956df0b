// The web's own audit of the site (Lighthouse, its mobile preset: a slow 4G
// network and a 4x slower processor), from a host that gzips and revalidates,
// three times: prints the median of each score and metric as "key value" lines.
//   node bench/audit.js LIGHTHOUSE_CLI [SITE_FOLDER]
'use strict';
const {execFile, execFileSync} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('../tests/web/harness');

const RUNS = 3;
const CATEGORIES = {performance: 'performance', accessibility: 'accessibility', 'best-practices': 'best_practices', seo: 'seo'};
const METRICS = {'largest-contentful-paint': 'lcp', 'total-blocking-time': 'tbt', 'cumulative-layout-shift': 'cls',
                 'first-contentful-paint': 'fcp', 'speed-index': 'si'};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Debian's chromium, as the browser tests find it.
const chrome = () => process.env.CHROME_PATH ||
  execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser || echo /usr/bin/chromium']).toString().trim();

function audit(cli, url, out) {
  const args = [cli, url, '--quiet', '--output=json', `--output-path=${out}`,
                `--only-categories=${Object.keys(CATEGORIES).join(',')}`,
                '--chrome-flags=--headless=new --disable-gpu --no-first-run' +
                (process.getuid && process.getuid() === 0 ? ' --no-sandbox' : '')];
  return new Promise((resolve, reject) => {
    execFile(process.execPath, args, {env: {...process.env, CHROME_PATH: chrome()}, timeout: 180000},
             (e, stdout, stderr) => e ? reject(new Error(`lighthouse: ${e.message}\n${stderr}`)) : resolve());
  });
}

async function main() {
  const [cli, folder = path.join(h.web, 'site')] = process.argv.slice(2);
  const hosted = await h.serve(path.resolve(folder), {host: true});
  const dir = h.tempDir('audit');
  const runs = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      const out = path.join(dir, `run${i}.json`);
      await audit(cli, hosted.url, out);
      runs.push(JSON.parse(fs.readFileSync(out, 'utf8')));
    }
  } finally {
    hosted.close();
  }
  for (const [id, key] of Object.entries(CATEGORIES)) {
    const scores = runs.map((r) => Math.round(r.categories[id].score * 100));
    console.log(`audit_${key} ${median(scores)}`);
    console.log(`audit_${key}_all ${scores.join(' ')}`);
  }
  for (const [id, key] of Object.entries(METRICS)) {
    console.log(`audit_${key} ${median(runs.map((r) => r.audits[id].numericValue))}`);
  }
  // What the audit held against the page, from its median run by performance.
  const mid = runs.map((r) => [r.categories.performance.score, r]).sort((a, b) => a[0] - b[0])[Math.floor(RUNS / 2)][1];
  const failed = Object.values(mid.categories).flatMap((c) => c.auditRefs.map((a) => mid.audits[a.id]))
    .filter((a) => a.score !== null && a.score < 0.9 && a.scoreDisplayMode !== 'informative' &&
                   a.scoreDisplayMode !== 'notApplicable' && a.scoreDisplayMode !== 'manual')
    .map((a) => a.id);
  console.log(`audit_failed ${failed.join(' ') || '-'}`);
  console.log(`audit_reports ${dir}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
