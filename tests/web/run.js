// SPDX-License-Identifier: MIT
// The browser game in Debian's chromium, headless, at a phone's size (390 x 844 CSS
// pixels, devicePixelRatio 3, touch), served with the ad and site pages from one origin
// by mirudan-site. One browser session walks a player's road and checks each step.
//
//   node tests/web/run.js [--shots DIR]
//
// Needs the release build (mirudan-site, the desktop game for the reference picture)
// and the web build. Prints one line per check and "N passed, N failed" at the end.
'use strict';

const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '../..');
const WEB = path.join(ROOT, 'build/web');
const RELEASE = path.join(ROOT, 'build/release');
const SITE_HOST = process.env.MIRUDAN_SITE_HOST || 'mirudan.example.com';
const PORT = Number(process.env.MIRUDAN_WEB_TEST_PORT || 20310);
const CHROMIUM = process.env.MIRUDAN_CHROMIUM || '/usr/bin/chromium';
const GAME_URL = `https://${SITE_HOST}/play/?test`;
const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 ' +
    '(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';

const args = process.argv.slice(2);
const shotsDir = args[0] === '--shots' ? path.resolve(args[1]) : null;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mirudan-web-'));

const results = [];
function check(name, ok, detail) {
  results.push({name, ok});
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
}

function startSite() {
  const exe = path.join(RELEASE, 'tools/site/mirudan-site');
  const site = spawn(exe, ['--root', path.join(ROOT, 'content/site'), '--game', WEB,
                           '--port', String(PORT), '--cert-dir', path.join(tmp, 'cert')],
                     {stdio: ['ignore', 'pipe', 'pipe']});
  return new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error('mirudan-site did not start: ' + said)), 10000);
    site.stdout.on('data', (d) => {
      said += d;
      if (/serving https:/.test(said)) {
        clearTimeout(timer);
        resolve(site);
      }
    });
    site.stderr.on('data', (d) => { said += d; });
    site.on('exit', (code) => reject(new Error(`mirudan-site ended (${code}): ${said}`)));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(page, what, fn, arg, timeoutMs = 20000) {
  const t0 = Date.now();
  for (;;) {
    const value = await page.evaluate(fn, arg).catch(() => null);
    if (value) return value;
    if (Date.now() - t0 > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

const state = (page) => page.evaluate(() => window.mirudan.state());
const frameOf = (page, clip) => page.evaluate((p) => window.mirudan.clipFrame(p), clip);
const waitLabel = (page, label, timeoutMs) =>
  waitFor(page, `the screen "${label}"`,
          (l) => window.mirudan && window.mirudan.state().label === l, label, timeoutMs);

// A finger tap on a clip of the running game, through the browser's touch input.
async function tapClip(page, clip) {
  const p = await page.evaluate((c) => window.mirudan.clipPoint(c), clip);
  if (!p) throw new Error(`no clip the finger reaches at ${clip}`);
  await page.touchscreen.touchStart(p[0], p[1]);
  await page.touchscreen.touchEnd();
}

// A touch at a stage point; returns once the game has been given it (the browser hands
// moves over with the next animation frame).
async function stageTouch(page, kind, x, y) {
  const [cx, cy, seen] = await page.evaluate(
      (a) => window.mirudan.stageToCss(a[0], a[1]).concat([window.mirudan.inputs()]), [x || 0, y || 0]);
  if (kind === 'start') await page.touchscreen.touchStart(cx, cy);
  else if (kind === 'move') await page.touchscreen.touchMove(cx, cy);
  else await page.touchscreen.touchEnd();
  await waitFor(page, 'the touch to arrive', (n) => window.mirudan.inputs() > n, seen, 2000);
}

// Waits until the finger can reach the clip, taps it, and waits for `done` to hold.
async function tapWhenReady(page, clip, done, doneArg) {
  await waitFor(page, `the finger to reach ${clip}`, (c) => !!window.mirudan.clipPoint(c), clip);
  await tapClip(page, clip);
  if (done) await waitFor(page, `what tapping ${clip} does`, done, doneArg, 5000);
}

// Plays a replay script (replays/stageNN.txt) from its stage's screen, the clock held:
// every finger command becomes a touch event, every tick a step of the game.
async function playReplay(page, file) {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  let down = false;
  for (const raw of lines) {
    const line = raw.replace(/#.*/, '').trim();
    if (!line) continue;
    const [cmd, ...w] = line.split(/\s+/);
    const n = w.map(Number);
    if (cmd === 'goto' || cmd === 'expect') continue;
    if (cmd === 'tap') {
      await stageTouch(page, 'start', n[0], n[1]);
      await stageTouch(page, 'end');
    } else if (cmd === 'press') {
      await stageTouch(page, 'start', n[0], n[1]);
      down = true;
    } else if (cmd === 'move') {
      if (down) await stageTouch(page, 'move', n[0], n[1]);
    } else if (cmd === 'release') {
      await stageTouch(page, 'end');
      down = false;
    } else if (cmd === 'tick') {
      await page.evaluate((k) => window.mirudan.advance(k), n[0]);
    } else if (cmd === 'until' && w[0] === 'label') {
      const ok = await page.evaluate((a) => {
        for (let i = 0; i < a[1]; ++i) {
          if (window.mirudan.state().label === a[0]) return true;
          window.mirudan.advance(1);
        }
        return window.mirudan.state().label === a[0];
      }, [w[1], Number(w[2])]);
      if (!ok) throw new Error(`${path.basename(file)}: never reached "${w[1]}"`);
    } else {
      throw new Error(`${path.basename(file)}: no touch for '${line}'`);
    }
  }
  if (down) await stageTouch(page, 'end');
}

// The stage part of the canvas, scaled to 640 x 960, as a PNG file.
async function stagePicture(page, file) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('stage');
    const a = window.mirudan.stageToCss(0, 0), b = window.mirudan.stageToCss(640, 960);
    const r = document.getElementById('game').getBoundingClientRect();
    const k = c.width / r.width;
    const out = document.createElement('canvas');
    out.width = 640;
    out.height = 960;
    const ctx = out.getContext('2d');
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(c, (a[0] - r.left) * k, (a[1] - r.top) * k, (b[0] - a[0]) * k, (b[1] - a[1]) * k,
                  0, 0, 640, 960);
    return out.toDataURL('image/png');
  });
  fs.writeFileSync(file, Buffer.from(data.split(',')[1], 'base64'));
}

// Root-mean-square difference of two pictures, 0 (same) to 1.
function pictureDifference(a, b) {
  let out = '';
  try {
    out = execFileSync('compare', ['-metric', 'RMSE', a, b, 'null:'],
                       {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
  } catch (e) {
    out = String(e.stderr || e.stdout || '');
  }
  const m = /\(([\d.e-]+)\)/.exec(out);
  if (!m) throw new Error('compare said: ' + out);
  return Number(m[1]);
}

async function shot(page, name) {
  if (!shotsDir) return;
  fs.mkdirSync(shotsDir, {recursive: true});
  const full = path.join(tmp, name + '.png');
  await page.screenshot({path: full});
  // One CSS pixel to a pixel keeps the pictures small.
  execFileSync('convert', [full, '-resize', `${PHONE.width}x${PHONE.height}`, '-strip',
                           path.join(shotsDir, name + '.png')]);
}

async function main() {
  const site = await startSite();
  const launchArgs = [`--host-resolver-rules=MAP ${SITE_HOST} 127.0.0.1:${PORT}`,
                      '--ignore-certificate-errors', '--autoplay-policy=no-user-gesture-required',
                      '--no-first-run', '--no-default-browser-check'];
  if (process.getuid && process.getuid() === 0) launchArgs.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true,
                                          acceptInsecureCerts: true, args: launchArgs,
                                          userDataDir: path.join(tmp, 'profile')});
  const problems = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
    page.on('pageerror', (e) => problems.push(String(e.message || e)));
    await page.setUserAgent(ANDROID_UA);
    await page.setViewport(PHONE);
    await page.goto(GAME_URL, {waitUntil: 'load'});

    // The title under its launch window, its interstitial showing cm1.html.
    await waitLabel(page, 'title');
    const frame = await waitFor(page, 'the launch window\'s view',
                                () => !!document.querySelector('#views iframe'), null);
    await sleep(500);
    const cm1 = page.frames().find((f) => /\/ad\/android\/morvek\/cm1\.html\?\d{13}$/.test(f.url()));
    const cm1Text = cm1 ? await cm1.evaluate(() => document.body.innerText).catch(() => '') : '';
    check('the launch window\'s iframe shows its page', frame && !!cm1 && cm1Text.trim().length > 0,
          cm1 ? cm1.url() : 'no frame on cm1.html');
    // Its page is laid out in stage units, as on the desktop, and scaled with the stage:
    // at the phone's own width it would overflow the window and be cut off.
    if (cm1) {
      const inner = await cm1.evaluate(() => innerWidth);
      const [shown, scale] = await page.evaluate(() => {
        const a = window.mirudan.stageToCss(0, 0), b = window.mirudan.stageToCss(640, 0);
        return [document.querySelector('#views iframe').getBoundingClientRect().width,
                (b[0] - a[0]) / 640];
      });
      check('the view\'s page is laid out in stage units', Math.abs(inner * scale - shown) < 1 &&
            scale < 0.9, `${inner} wide in the page, ${shown.toFixed(1)} CSS pixels on the screen`);
    }
    await sleep(1000);  // the frame's first paint
    await shot(page, 'title');

    // The title as drawn by the browser and by the desktop renderer, at the same tick.
    await page.evaluate(() => window.mirudan.hold(true));
    const ticks = (await state(page)).ticks;
    const browserPicture = path.join(tmp, 'title-browser.png');
    const desktopPicture = path.join(tmp, 'title-desktop.png');
    await stagePicture(page, browserPicture);
    execFileSync(path.join(RELEASE, 'src/platform/sdl/mirudan'),
                 ['--screenshot', desktopPicture, '--after', String(ticks), '--scale', '1'],
                 {stdio: 'ignore'});
    const diff = pictureDifference(browserPicture, desktopPicture);
    check('the title renders as on the desktop', diff < 0.05,
          `RMS difference ${diff.toFixed(4)} at tick ${ticks}`);
    await page.evaluate(() => window.mirudan.hold(false));

    // Once loaded, a view stays on its ad page: a link its page follows by itself brings
    // it back there.
    if (cm1) {
      // Only after its first load-complete (before it, the view follows links).
      await waitFor(cm1, 'the view\'s first load', () => document.readyState === 'complete', null);
      await sleep(200);
      // A mark in the page's window: gone once the page has been loaded afresh.
      await cm1.evaluate(() => {
        window.mirudanMark = 1;
        location.href = '/apple/index.html';
      }).catch(() => {});
      let fresh = false;
      for (let waited = 0; waited < 5000 && !fresh; waited += 100) {
        await sleep(100);
        const back = page.frames().find((f) => /\/ad\/android\/morvek\/cm1\.html\?\d{13}$/.test(f.url()));
        fresh = back ? await back.evaluate(() => window.mirudanMark === undefined).catch(() => false)
                     : false;
      }
      const strayed = page.frames().some((f) => /\/apple\/index\.html$/.test(f.url()));
      check('a view that follows a link by itself goes back to its page', fresh && !strayed,
            page.frames().map((f) => f.url()).join(' '));
    }

    // Through the stage select to stage 1, then its replay by touch, the clock held.
    await tapWhenReady(page, 'cm/cmwind_btn', () => !!window.mirudan.clipPoint('title/startBtn'));
    await tapWhenReady(page, 'title/startBtn', () => window.mirudan.state().label === 'colection');
    await sleep(300);
    await shot(page, 'stage-select');
    await page.evaluate(() => window.mirudan.hold(true));
    await tapClip(page, 'colection/stage1');
    await waitLabel(page, 'game1', 2000);
    let cleared = false, why = '';
    try {
      await playReplay(page, path.join(ROOT, 'replays/stage01.txt'));
      cleared = (await state(page)).label === 'result';
    } catch (e) {
      why = e.message;
    }
    await page.evaluate(() => window.mirudan.hold(false));
    check('stage 1 is cleared by touch along its replay', cleared, why);
    await waitLabel(page, 'result', 3000).catch(() => {});
    await sleep(700);
    check('the result screen shows three stars', (await frameOf(page, 'result/star')) === 4,
          `result/star on frame ${await frameOf(page, 'result/star')}`);
    await shot(page, 'result');

    // The share button opens Twitter's web page in a new tab that cannot reach the game.
    const tab = browser.waitForTarget((t) => /^https:\/\/twitter\.com\/intent\/tweet\?text=/.test(t.url()),
                                      {timeout: 5000}).catch(() => null);
    await tapWhenReady(page, 'result/twittBtn');
    const shared = await tab;
    let sharedText = '', opener = 'unknown';
    if (shared) {
      sharedText = decodeURIComponent(new URL(shared.url()).searchParams.get('text') || '');
      const sp = await shared.page().catch(() => null);
      if (sp) {
        opener = String(await sp.evaluate(() => window.opener === null).catch(() => 'unknown'));
        await sp.close();
      }
    }
    check('a share opens the web share page in a new tab, no opener',
          sharedText.startsWith('「ミルダン」レベル１クリア！ http://') &&
              sharedText.endsWith('/android/index.html ＃ゾルト') && opener !== 'false',
          `${sharedText} (no opener: ${opener})`);

    // A reload keeps the progress: stage 2 is open on the stage select.
    await page.reload({waitUntil: 'load'});
    await waitLabel(page, 'title');
    await tapWhenReady(page, 'cm/cmwind_btn', () => !!window.mirudan.clipPoint('title/startBtn'));
    await tapWhenReady(page, 'title/startBtn', () => window.mirudan.state().label === 'colection');
    const stage1 = await frameOf(page, 'colection/stage1');
    const stage2 = await frameOf(page, 'colection/stage2');
    check('a reload keeps the progress', stage1 !== 2 && stage1 > 0 && stage2 > 1,
          `stage1 on frame ${stage1}, stage2 on frame ${stage2}`);

    // A hidden page pauses the run; showing it again resumes it.
    await tapWhenReady(page, 'colection/stage2', () => window.mirudan.state().label === 'game2');
    const centre = await page.evaluate(() => window.mirudan.stageToCss(320, 480));
    await page.touchscreen.touchStart(centre[0], centre[1]);
    await page.touchscreen.touchEnd();
    await sleep(300);
    await shot(page, 'game');
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'visibilityState',
                            {value: h ? 'hidden' : 'visible', configurable: true});
      Object.defineProperty(document, 'hidden', {value: h, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const pausedAt = await frameOf(page, 'game2/lineMC');
    await sleep(400);
    const stillAt = await frameOf(page, 'game2/lineMC');
    await setHidden(false);
    await sleep(400);
    const movedTo = await frameOf(page, 'game2/lineMC');
    check('a hidden page pauses the run', pausedAt === stillAt && movedTo !== stillAt,
          `course on frame ${pausedAt}, ${stillAt} while hidden, ${movedTo} after`);

    // One finger: while one is down, a second one on the pause button presses nothing;
    // the same button under the only finger opens the pause window.
    const pauseAt = await page.evaluate(() => window.mirudan.clipPoint('game2/pauseBtn'));
    const restAt = await page.evaluate(() => window.mirudan.stageToCss(40, 930));
    const touch = await page.target().createCDPSession();
    await page.evaluate(() => {
      window.fingersUp = 0;
      document.getElementById('stage').addEventListener('pointerup', () => ++window.fingersUp);
    });
    const first = {x: restAt[0], y: restAt[1], id: 1};
    await touch.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [first]});
    await touch.send('Input.dispatchTouchEvent',
                     {type: 'touchStart', touchPoints: [first, {x: pauseAt[0], y: pauseAt[1], id: 2}]});
    await touch.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    const lifted = await waitFor(page, 'both fingers to lift', () => window.fingersUp >= 2 && window.fingersUp,
                                 null, 2000).catch(() => 0);
    await sleep(300);
    const pausedBySecond = await frameOf(page, 'game2/pausew');
    if (pausedBySecond === 1) {
      await tapClip(page, 'game2/pauseBtn');
      await sleep(500);
    }
    const pausedByOnly = await frameOf(page, 'game2/pausew');
    await shot(page, 'pause');
    check('a second finger is ignored', lifted === 2 && pausedBySecond === 1 && pausedByOnly > 1,
          `${lifted} fingers lifted; pause window on frame ${pausedBySecond} after the second ` +
              `finger, ${pausedByOnly} after a tap`);

    // The views' frames: which page, whether shown, and where.
    const frames = () => page.evaluate(() => [...document.querySelectorAll('#views iframe')].map((f) => {
      const m = /\/morvek\/([^?]+)/.exec(f.src);
      return `${f.dataset.view}:${m ? m[1] : '?'}:${f.style.display === 'none' ? 'hidden' : 'shown'}` +
          `@${f.style.left},${f.style.top}`;
    }).join(' '));
    const underWindow = await frames();

    // The browser's back button opens the exit dialog instead of leaving the page.
    await page.goBack({timeout: 5000}).catch(() => {});
    await sleep(300);
    const dialog = await frameOf(page, 'end');
    check('the back button opens the exit dialog', dialog === 2 && page.url().includes('/play/'),
          `end on frame ${dialog}, at ${page.url()}`);
    await sleep(500);
    await shot(page, 'exit-dialog');
    // The pause window's panel lies under the dialog's card: hidden, not closed; its banner
    // below the card stays.
    const underDialog = await frames();

    // Escape is the back key too: cancelled, the dialog opens again with it.
    await tapClip(page, 'end/can_btn1');
    await waitFor(page, 'the dialog to close', () => window.mirudan.clipFrame('end') === 1, null, 3000)
        .catch(() => {});
    const afterDialog = await frames();
    const windowPanel = underWindow.split(' ').find((f) => f.includes(':ad9.html:shown')) || '';
    check('the dialog hides the views its card overlaps and shows them again where they were',
          windowPanel !== '' && underDialog.includes(windowPanel.replace(':shown', ':hidden').split('@')[0]) &&
              afterDialog === underWindow,
          `under the window: ${underWindow}; under the dialog: ${underDialog}; after: ${afterDialog}`);
    const closed = await frameOf(page, 'end');
    await page.keyboard.press('Escape');
    await sleep(300);
    const reopened = await frameOf(page, 'end');
    check('Escape opens the exit dialog', closed === 1 && reopened === 2,
          `end on frame ${closed} after cancel, ${reopened} after Escape`);

    // Leaving: the "see you" screen, the page still there.
    await tapClip(page, 'end/end_btn1');
    const ended = await waitFor(page, 'the see-you screen',
                                () => document.body.classList.contains('ended') &&
                                    getComputedStyle(document.getElementById('end')).display !== 'none',
                                null, 3000).catch(() => false);
    check('the exit button shows the "see you" screen', !!ended && (await state(page)).ended);
    await shot(page, 'see-you');

    // A second visit starts offline from the service worker's copy.
    const offline = await browser.newPage();
    await offline.setUserAgent(ANDROID_UA);
    await offline.setViewport(PHONE);
    await offline.setOfflineMode(true);
    let offlineLabel = '';
    try {
      await offline.goto(GAME_URL, {waitUntil: 'load', timeout: 10000});
      await waitLabel(offline, 'title', 15000);
      offlineLabel = 'title';
    } catch (e) {
      offlineLabel = e.message;
    }
    check('a second visit starts offline', offlineLabel === 'title', offlineLabel);
    await offline.close();

    // A stored value that is not a record is kept aside; the game starts from the defaults.
    const broken = await browser.newPage();
    await broken.setViewport(PHONE);
    await broken.goto(GAME_URL, {waitUntil: 'load'});
    await waitLabel(broken, 'title');
    await broken.evaluate(() => localStorage.setItem('com.example.mirudan', 'not a record'));
    await broken.reload({waitUntil: 'load'});
    await waitLabel(broken, 'title');
    const kept = await broken.evaluate(() => {
      const keys = Object.keys(localStorage);
      const aside = keys.filter((k) => k.startsWith('com.example.mirudan.corrupt-'));
      return {aside: aside.map((k) => localStorage.getItem(k)),
              record: localStorage.getItem('com.example.mirudan') || ''};
    });
    check('a broken record is kept aside and the game starts afresh',
          kept.aside.length === 1 && kept.aside[0] === 'not a record' &&
              /^mirudan-record 1\n/.test(kept.record) && !/stage1 /.test(kept.record),
          JSON.stringify(kept).slice(0, 160));

    // From that fresh record: stage 1, and the box dragged off the course fails the run.
    await tapWhenReady(broken, 'cm/cmwind_btn', () => !!window.mirudan.clipPoint('title/startBtn'));
    await tapWhenReady(broken, 'title/startBtn', () => window.mirudan.state().label === 'colection');
    await tapWhenReady(broken, 'colection/stage1', () => window.mirudan.state().label === 'game1');
    await sleep(500);
    await stageTouch(broken, 'start', 100, 900);
    await stageTouch(broken, 'end');
    await stageTouch(broken, 'start', 320, 700);
    for (let x = 290; x >= 20; x -= 30) await stageTouch(broken, 'move', x, 700);
    await stageTouch(broken, 'end');
    const failed = await waitLabel(broken, 'failed', 5000).then(() => true, () => false);
    check('the box dragged off the course fails the run', failed,
          `on ${(await state(broken)).label}`);
    await sleep(1000);
    await shot(broken, 'failed');
    await broken.close();

    // An iPhone's browser counts as iOS: the ad paths follow.
    const phone = await browser.newPage();
    await phone.setUserAgent('Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) ' +
                             'AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1');
    await phone.setViewport(PHONE);
    await phone.goto(GAME_URL, {waitUntil: 'load'});
    await waitLabel(phone, 'title');
    await waitFor(phone, 'the launch window\'s view', () => !!document.querySelector('#views iframe'), null);
    await sleep(500);
    const iosAd = phone.frames().some((f) => /\/ad\/ios\/morvek\/cm1\.html\?\d{13}$/.test(f.url()));
    check('on an iPhone the ads come from the iOS paths', iosAd,
          phone.frames().map((f) => f.url()).join(' '));
    await phone.close();

    // Sound: the four sounds decoded once, sounds played, and the title's sound switch
    // ramping the one master gain that every playback goes through down and up again.
    // The music comes after the start (held back here until stage 1 shows): the stage's
    // music then starts where it would be by now.
    const soundProfile = await browser.createBrowserContext();
    const sound = await soundProfile.newPage();
    sound.on('pageerror', (e) => problems.push(String(e.message || e)));
    let music = null;
    await sound.setRequestInterception(true);
    sound.on('request', (r) => {
      if (/\/sounds\/Bgm\.mp3$/.test(r.url())) music = r;
      else r.continue();
    });
    await sound.evaluateOnNewDocument(() => {
      const seen = window.mirudanAudio = {decoded: 0, started: 0, volumes: [], loops: []};
      const AC = window.AudioContext;
      const decode = AC.prototype.decodeAudioData;
      AC.prototype.decodeAudioData = function(...a) {
        return decode.apply(this, a).then((b) => { ++seen.decoded; return b; });
      };
      const start = AudioBufferSourceNode.prototype.start;
      AudioBufferSourceNode.prototype.start = function(...a) {
        ++seen.started;
        if (this.loop) seen.loops.push(a[1]);
        return start.apply(this, a);
      };
      // Only the master volume cancels what was scheduled before ramping.
      const cancel = AudioParam.prototype.cancelScheduledValues;
      AudioParam.prototype.cancelScheduledValues = function(t) { this.master = true; return cancel.call(this, t); };
      const ramp = AudioParam.prototype.linearRampToValueAtTime;
      AudioParam.prototype.linearRampToValueAtTime = function(v, t) {
        if (this.master) seen.volumes.push(v);
        return ramp.call(this, v, t);
      };
    });
    await sound.setUserAgent(ANDROID_UA);
    await sound.setViewport(PHONE);
    await sound.goto(GAME_URL, {waitUntil: 'load'});
    await waitLabel(sound, 'title');
    await tapWhenReady(sound, 'cm/cmwind_btn', () => !!window.mirudan.clipPoint('title/startBtn'));
    const volumes = async () => (await sound.evaluate(() => window.mirudanAudio.volumes)).slice(-1)[0];
    await tapClip(sound, 'title/myuBtn');
    await sleep(300);
    const off = await volumes();
    await tapClip(sound, 'title/myuBtn');
    await sleep(300);
    const on = await volumes();
    await tapWhenReady(sound, 'title/startBtn', () => window.mirudan.state().label === 'colection');
    await tapWhenReady(sound, 'colection/stage1', () => window.mirudan.state().label === 'game1');
    // The run starts with a tap, and with it the music; the clock held, so the run waits.
    await sleep(500);
    await sound.evaluate(() => window.mirudan.hold(true));
    await stageTouch(sound, 'start', 100, 900);
    await stageTouch(sound, 'end');
    await sound.evaluate(() => window.mirudan.advance(2));
    await sleep(1500);
    const early = await sound.evaluate(() => window.mirudanAudio.loops.length);
    if (music) music.continue();
    await waitFor(sound, 'the music', () => window.mirudanAudio.loops.length > 0, null, 5000)
        .catch(() => {});
    const heard = await sound.evaluate(() => window.mirudanAudio);
    check('the sounds are decoded once and the switch sets the master volume',
          heard.decoded === 4 && heard.started > 0 && off === 0 && on > 0,
          `${heard.decoded} decoded, ${heard.started} played, master ${off} then ${on}`);
    check('the music arrives after the start and plays from where it would be',
          !!music && early === 0 && heard.loops.length === 1 && heard.loops[0] > 1,
          `held: ${!!music}; ${early} loops before it came, then from ${heard.loops[0]} s`);
    await soundProfile.close();

    check('the console has no errors', problems.length === 0, problems.slice(0, 3).join(' | '));
  } finally {
    await browser.close();
    site.kill('SIGTERM');
    fs.rmSync(tmp, {recursive: true, force: true});
  }
}

main().then(() => {
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}, (e) => {
  const failed = results.filter((r) => !r.ok).length + 1;
  console.log(`FAIL ${e.message}`);
  console.log(`${results.length - failed + 1} passed, ${failed} failed`);
  process.exit(1);
});
