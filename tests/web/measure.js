// SPDX-License-Identifier: MIT
// Measures the browser game in Debian's headless chromium at a phone's size: what the
// first visit transfers (served gzip-compressed, as a real host would), the time from
// navigation to the first title frame with the CPU slowed 4x (a mid-range phone), the
// cost of a frame while stage 1 plays, and the page's memory.
//
//   node tests/web/measure.js [RUNS]      (after the web build; default 5 runs, medians)
//   MIRUDAN_CPU_SLOWDOWN=1 node tests/web/measure.js   (the load at the machine's own speed)
//   MIRUDAN_NETWORK=1600,150 node tests/web/measure.js (a slow network: kbit/s down, ms RTT)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const puppeteer = require('puppeteer-core');
const {serve} = require('./serve');

const ROOT = path.resolve(__dirname, '../..');
const WEB = path.join(ROOT, 'build/web');
const PORT = Number(process.env.MIRUDAN_WEB_MEASURE_PORT || 20320);
const URL_ = `http://127.0.0.1:${PORT}/?test`;
const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const runs = Number(process.argv[2] || 5);
// How much slower the CPU is made while the page loads (MIRUDAN_CPU_SLOWDOWN, default 4).
const SLOWDOWN = Number(process.env.MIRUDAN_CPU_SLOWDOWN || 4);
// A network to load over, "KBITS,RTT_MS" (MIRUDAN_NETWORK); unset: loopback as it is.
const NETWORK = process.env.MIRUDAN_NETWORK ? process.env.MIRUDAN_NETWORK.split(',').map(Number) : null;

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(page, fn, arg, timeoutMs = 60000) {
  const t0 = Date.now();
  for (;;) {
    const v = await page.evaluate(fn, arg).catch(() => null);
    if (v) return v;
    if (Date.now() - t0 > timeoutMs) throw new Error('timed out');
    await sleep(20);
  }
}

// Resident memory of this browser's renderer processes (the page and its frames), in MB.
function rendererMb(browserPid) {
  const out = execFileSync('ps', ['-eo', 'pid,ppid,rss,args'], {encoding: 'utf8'});
  const procs = [];
  for (const line of out.split('\n')) {
    const m = /^\s*(\d+)\s+(\d+)\s+(\d+)\s+(.*)$/.exec(line);
    if (m) procs.push({pid: Number(m[1]), ppid: Number(m[2]), rss: Number(m[3]), args: m[4]});
  }
  const ours = new Set([browserPid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs) {
      if (!ours.has(p.pid) && ours.has(p.ppid)) {
        ours.add(p.pid);
        grew = true;
      }
    }
  }
  const each = procs.filter((p) => ours.has(p.pid) && /--type=renderer/.test(p.args))
      .map((p) => p.rss / 1024).sort((a, b) => b - a);
  return {total: each.reduce((a, b) => a + b, 0), largest: each[0] || 0, count: each.length};
}

async function oneRun(run) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mirudan-measure-'));
  const args = ['--no-first-run', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                          args, userDataDir: profile});
  try {
    const page = await browser.newPage();
    await page.setViewport(PHONE);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    let bytes = 0;
    const sizes = {};
    const urls = {};
    cdp.on('Network.responseReceived', (e) => { urls[e.requestId] = e.response.url; });
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
      const name = (urls[e.requestId] || '?').replace(/^https?:\/\/[^/]+\//, '').replace(/\?.*/, '');
      sizes[name] = (sizes[name] || 0) + e.encodedDataLength;
    });
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: SLOWDOWN});
    if (NETWORK) {
      await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: NETWORK[1], downloadThroughput: NETWORK[0] * 1000 / 8,
        uploadThroughput: NETWORK[0] * 1000 / 8 / 2});
    }
    await page.goto(URL_, {waitUntil: 'load'});
    const titleMs = await waitFor(page, () => {
      const m = performance.getEntriesByName('mirudan-first-title-frame');
      return m.length ? m[0].startTime : null;
    });
    const marks = await page.evaluate(() => performance.getEntriesByType('mark')
        .map((m) => m.name.replace('mirudan-', '') + ' ' + m.startTime.toFixed(0)).join(', '));
    if (run === 0) console.log(`on the way (ms, CPU ${SLOWDOWN}x slower): ` + marks);
    await cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});
    if (NETWORK) {
      await cdp.send('Network.emulateNetworkConditions',
                     {offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
    }
    await sleep(1500);
    const firstVisit = bytes;

    // Stage 1 with a still finger on the box, as the desktop's bench plays it.
    await page.evaluate(() => window.mirudan.hold(true));
    const tap = async (clip) => {
      const p = await page.evaluate((c) => window.mirudan.clipPoint(c), clip);
      await page.touchscreen.touchStart(p[0], p[1]);
      await page.touchscreen.touchEnd();
      await sleep(50);
    };
    await tap('cm/cmwind_btn');
    await tap('title/startBtn');
    await tap('colection/stage1');
    const centre = await page.evaluate(() => window.mirudan.stageToCss(320, 700));
    await page.touchscreen.touchStart(centre[0], centre[1]);
    await page.touchscreen.touchEnd();
    await sleep(50);
    await page.touchscreen.touchStart(centre[0], centre[1]);
    await page.evaluate(() => window.mirudan.hold(false));
    await sleep(2100);  // a little over the 120 frames the game averages
    const s = await page.evaluate(() => window.mirudan.state());
    const metrics = await page.metrics();
    const wasmMb = await page.evaluate(() => window.Module.HEAP8.length / 1048576);
    const renderers = rendererMb(browser.process().pid);
    const frameUs4x = await (async () => {
      await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
      await sleep(2100);
      const v = (await page.evaluate(() => window.mirudan.state())).frameUs;
      await cdp.send('Emulation.setCPUThrottlingRate', {rate: 1});
      return v;
    })();
    await page.touchscreen.touchEnd();
    if (run === 0) {
      const r = await compareRenderers(page, 20);
      console.log(`whole frame of stage 1, ${r.width}x${r.height}, ${r.triangles} triangles: ` +
                  `own rasteriser + putImageData ${r.softwareMs.toFixed(1)} ms, ` +
                  `WebGL (${r.renderer}) ${r.webglMs === null ? '-' : r.webglMs.toFixed(1)} ms`);
      console.log('first visit, per file (bytes on the wire):');
      for (const [k, v] of Object.entries(sizes).sort((a, b) => b[1] - a[1]))
        console.log(`  ${k.padEnd(28)} ${v}`);
    }
    return {firstVisit, titleMs, frameUs: s.frameUs, frameUs4x, label: s.label,
            jsMb: metrics.JSHeapUsedSize / 1048576, wasmMb, rss: renderers.total,
            pageRss: renderers.largest, renderers: renderers.count};
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

// One whole frame of the title drawn both ways, on this machine's chromium: the game's
// own rasteriser into memory and putImageData, against WebGL (Chromium's software GL
// here, as on a machine without a GPU) from the same triangles, uploaded every frame as a
// changing scene would need. Text is left out of the WebGL side (it would add texture
// uploads), which favours WebGL. Returns ms per frame for each.
function compareRenderers(page, times) {
  return page.evaluate((n) => {
    const M = window.Module;
    const out = M._malloc(48);
    const softwareMs = M._mirudan_bench_software(n, out);
    const f = new Float64Array(M.HEAPU8.buffer, out, 6);
    const [vptr, vcount, iptr, icount, width, height] = Array.from(f);
    M._free(out);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const gl = canvas.getContext('webgl2', {antialias: false, preserveDrawingBuffer: false});
    if (!gl) return {softwareMs, webglMs: null, renderer: 'no WebGL 2'};
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    const shader = (type, text) => {
      const sh = gl.createShader(type);
      gl.shaderSource(sh, text);
      gl.compileShader(sh);
      return sh;
    };
    const prog = gl.createProgram();
    gl.attachShader(prog, shader(gl.VERTEX_SHADER, `#version 300 es
      in vec2 p; in vec4 c; uniform vec2 size; out vec4 v;
      void main() { v = c; gl_Position = vec4(p / size * vec2(2.0, -2.0) + vec2(-1.0, 1.0), 0.0, 1.0); }`));
    gl.attachShader(prog, shader(gl.FRAGMENT_SHADER, `#version 300 es
      precision mediump float; in vec4 v; out vec4 o; void main() { o = v; }`));
    gl.linkProgram(prog);
    gl.useProgram(prog);
    gl.uniform2f(gl.getUniformLocation(prog, 'size'), width, height);
    const vb = gl.createBuffer(), ib = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, vb);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ib);
    const pl = gl.getAttribLocation(prog, 'p'), cl = gl.getAttribLocation(prog, 'c');
    gl.enableVertexAttribArray(pl);
    gl.enableVertexAttribArray(cl);
    gl.vertexAttribPointer(pl, 2, gl.FLOAT, false, 20, 0);
    gl.vertexAttribPointer(cl, 4, gl.UNSIGNED_BYTE, true, 20, 8);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    gl.viewport(0, 0, width, height);
    const pixel = new Uint8Array(4);
    const t0 = performance.now();
    for (let i = 0; i < n; ++i) {
      gl.bufferData(gl.ARRAY_BUFFER, M.HEAPU8.subarray(vptr, vptr + vcount * 20), gl.STREAM_DRAW);
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array(M.HEAPU8.buffer, iptr, icount),
                    gl.STREAM_DRAW);
      gl.clearColor(1, 1, 1, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.drawElements(gl.TRIANGLES, icount, gl.UNSIGNED_INT, 0);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);  // waits for the frame
    }
    const webglMs = (performance.now() - t0) / n;
    return {softwareMs, webglMs, renderer, triangles: icount / 3, width, height};
  }, times);
}

async function main() {
  const {server} = await serve(WEB, PORT);
  try {
    const all = [];
    for (let i = 0; i < runs; ++i) {
      const r = await oneRun(i);
      all.push(r);
      console.log(`run ${i + 1}: ${JSON.stringify(r)}`);
    }
    const m = (k) => median(all.map((r) => r[k]));
    console.log(`\nmedians of ${runs} runs (390x844, DPR 3):`);
    console.log(`  first visit transferred (gzip)      ${(m('firstVisit') / 1024).toFixed(0)} KiB`);
    console.log(`  navigation to first title frame, CPU ${SLOWDOWN}x slower: ${m('titleMs').toFixed(0)} ms`);
    console.log(`  frame (ticks + drawing), stage 1    ${(m('frameUs') / 1000).toFixed(2)} ms`);
    console.log(`  the same with the CPU 4x slower     ${(m('frameUs4x') / 1000).toFixed(2)} ms`);
    console.log(`  JS heap used                        ${m('jsMb').toFixed(1)} MB`);
    console.log(`  wasm memory                         ${m('wasmMb').toFixed(1)} MB`);
    console.log(`  the game page's renderer RSS        ${m('pageRss').toFixed(0)} MB`);
    console.log(`  all renderers (page, ad frames, ..) ${m('rss').toFixed(0)} MB in ${m('renderers')}`);
  } finally {
    server.close();
  }
}

main().catch((e) => {
  console.error(`measure.js: ${e.stack || e}`);
  process.exit(1);
});
