// SPDX-License-Identifier: MIT
// Keeps the game's files so that a second visit starts offline. The build writes the
// version in; a new build is a new cache, and the old one goes when it takes over.
'use strict';

var VERSION = '@VERSION@';
var CACHE = 'mirudan-' + VERSION;

self.addEventListener('install', function(event) {
  event.waitUntil(fetch('build.json', {cache: 'no-cache'}).then(function(r) {
    return r.json();
  }).then(function(build) {
    var names = ['./', 'build.json'].concat(Object.keys(build.files));
    // The page has put in what it fetched already; only the rest comes over the network.
    return caches.open(CACHE).then(function(cache) {
      return Promise.all(names.map(function(name) {
        return cache.match(name).then(function(hit) { return hit || cache.add(name); });
      }));
    });
  }).then(function() { return self.skipWaiting(); }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(keys) {
    return Promise.all(keys.filter(function(k) {
      return k.indexOf('mirudan-') === 0 && k !== CACHE;
    }).map(function(k) { return caches.delete(k); }));
  }).then(function() { return self.clients.claim(); }));
});

// The game's own files from the cache; build.json from the network when there is
// one (it tells a new build); everything else (the ad pages) as usual.
self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  var path = new URL(request.url).pathname;
  if (/\/build\.json$/.test(path)) {
    event.respondWith(fetch(request).catch(function() {
      return caches.match(request, {ignoreSearch: true});
    }));
    return;
  }
  event.respondWith(caches.open(CACHE).then(function(cache) {
    return cache.match(request, {ignoreSearch: request.mode === 'navigate'}).then(function(hit) {
      return hit || fetch(request);
    });
  }));
});
