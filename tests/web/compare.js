// SPDX-License-Identifier: MIT
// Two web builds side by side: each served on loopback and loaded in turn in fresh
// profiles of Debian's headless chromium at a phone's size with the CPU 4x slower; prints
// the medians of the page's marks on the way to the first title frame.
//
//   node tests/web/compare.js DIR_A DIR_B [RUNS]     (default 7 loads of each)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {serve} = require('./serve');

const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const PORT = Number(process.env.MIRUDAN_WEB_MEASURE_PORT || 20330);
const [dirA, dirB] = process.argv.slice(2, 4);
const runs = Number(process.argv[4] || 7);

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's marks (ms from navigation) once the title has been drawn.
async function marks(port) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mirudan-compare-'));
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                          args, userDataDir: profile});
  try {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
    await page.goto(`http://127.0.0.1:${port}/?test`);
    for (let waited = 0; waited < 60000; waited += 50) {
      const m = await page.evaluate(() => {
        const out = {};
        for (const e of performance.getEntriesByType('mark')) out[e.name.replace('mirudan-', '')] = e.startTime;
        return out;
      }).catch(() => ({}));
      if (m['first-title-frame']) return m;
      await sleep(50);
    }
    throw new Error('no title frame within 60 s');
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

async function main() {
  if (!dirA || !dirB) throw new Error('usage: node tests/web/compare.js DIR_A DIR_B [RUNS]');
  const a = await serve(path.resolve(dirA), PORT);
  const b = await serve(path.resolve(dirB), PORT + 1);
  try {
    const got = {A: [], B: []};
    for (let i = 0; i < runs; ++i) {
      got.A.push(await marks(PORT));
      got.B.push(await marks(PORT + 1));
    }
    for (const [name, dir] of [['A', dirA], ['B', dirB]]) {
      const m = (f) => median(got[name].map(f)).toFixed(0);
      console.log(`${name} ${dir}: first title frame ${m((r) => r['first-title-frame'])} ms; ` +
                  `content ${m((r) => r['content-loaded'] - r['runtime-ready'])} ms, ` +
                  `opening ${m((r) => r['first-title-frame'] - r['first-frame'])} ms ` +
                  `(medians of ${runs})`);
    }
  } finally {
    a.server.close();
    b.server.close();
  }
}

main().catch((e) => {
  console.error(`compare.js: ${e.stack || e}`);
  process.exit(1);
});
