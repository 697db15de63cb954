// SPDX-License-Identifier: MIT
// A small static server for the browser build on loopback, gzip-compressing what it
// sends when the browser asks for it (as a real host would), for the tests and the
// measurements. usage: node serve.js DIR PORT
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.json': 'application/json', '.wasm': 'application/wasm', '.data': 'application/octet-stream',
  '.woff2': 'font/woff2', '.mp3': 'audio/mpeg', '.png': 'image/png', '.wav': 'audio/wav',
  '.webmanifest': 'application/manifest+json', '.css': 'text/css; charset=utf-8',
};
// Already compressed: sent as they are.
const PACKED = new Set(['.woff2', '.mp3', '.png']);

function serve(root, port, host = '127.0.0.1') {
  root = path.resolve(root);
  const stats = {requests: 0, bytes: 0};
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    fs.readFile(file, (err, data) => {
      stats.requests++;
      if (err) {
        res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
        return;
      }
      const ext = path.extname(file);
      const headers = {'Content-Type': TYPES[ext] || 'application/octet-stream',
                       'Cache-Control': 'no-cache'};
      if (!PACKED.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        data = zlib.gzipSync(data, {level: 9});
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = data.length;
      stats.bytes += data.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve({server, stats}));
  });
}

module.exports = {serve};

if (require.main === module) {
  const [dir, port] = process.argv.slice(2);
  if (!dir || !port) {
    console.error('usage: node serve.js DIR PORT');
    process.exit(2);
  }
  serve(dir, Number(port)).then(() => console.log(`serving ${dir} on http://127.0.0.1:${port}/`),
                               (e) => { console.error(`serve.js: ${e.message}`); process.exit(1); });
}
