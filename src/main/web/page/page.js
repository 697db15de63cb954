// SPDX-License-Identifier: MIT
// Loads the game with a progress bar, then starts it. The files and their sizes come
// from build.json, written by the build; the service worker keeps them for offline.
'use strict';

(function() {
  var loading = document.getElementById('loading');
  var fill = loading.querySelector('.fill');
  var note = loading.querySelector('.note');

  // On a first visit the files it fetched go straight into the offline copy, so the
  // service worker, registered after them, fetches only what is still missing.
  function keepOffline(build, files) {
    if (!('serviceWorker' in navigator) || !window.caches || location.protocol === 'file:') return;
    var types = {wasm: 'application/wasm', js: 'text/javascript', data: 'application/octet-stream',
                 woff2: 'font/woff2', mp3: 'audio/mpeg'};
    // Only bytes from the network: under an older worker they may be its older copy.
    var fresh = !navigator.serviceWorker.controller;
    (fresh ? caches.open('mirudan-' + build.version) : Promise.reject()).then(function(cache) {
      return Promise.all(Object.keys(files).map(function(name) {
        var type = types[name.split('.').pop()] || 'application/octet-stream';
        return cache.put(new URL(name, location.href).href,
                         new Response(files[name], {headers: {'Content-Type': type}}));
      }));
    }).catch(function() {}).then(function() {
      return navigator.serviceWorker.register('sw.js');
    }).catch(function(err) {
      console.warn('mirudan: no offline copy: ' + err);
    });
  }

  function fail(what) {
    note.textContent = '読み込めませんでした（' + what + '）';
    console.warn('mirudan: cannot load ' + what);
  }

  // One file as an ArrayBuffer, counting its bytes as they arrive.
  function fetchCounting(name, onBytes) {
    return fetch(name).then(function(response) {
      if (!response.ok) throw new Error(name + ': ' + response.status);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function(b) { onBytes(b.byteLength); return b; });
      }
      var reader = response.body.getReader(), parts = [], size = 0;
      function pump() {
        return reader.read().then(function(r) {
          if (r.done) {
            var out = new Uint8Array(size), at = 0;
            parts.forEach(function(p) { out.set(p, at); at += p.length; });
            return out.buffer;
          }
          parts.push(r.value);
          size += r.value.length;
          onBytes(r.value.length);
          return pump();
        });
      }
      return pump();
    });
  }

  fetch('build.json', {cache: 'no-cache'}).then(function(r) {
    if (!r.ok) throw new Error('build.json: ' + r.status);
    return r.json();
  }).then(function(build) {
    var total = 0, got = 0;
    build.game.forEach(function(f) { total += build.files[f] || 0; });
    var progress = function(n) {
      got += n;
      var pct = total > 0 ? Math.min(100, Math.round(got * 100 / total)) : 0;
      fill.style.width = pct + '%';
      loading.setAttribute('aria-valuenow', String(pct));
    };
    return Promise.all(build.game.map(function(f) {
      return fetchCounting(f, progress).then(function(b) { return [f, b]; });
    })).then(function(pairs) {
      performance.mark('mirudan-files-loaded');
      var files = {};
      pairs.forEach(function(p) { files[p[0]] = p[1]; });
      return start(files, build.later || []).then(function() { fetchLater(build, files); });
    });
  }).catch(function(err) { fail(err.message || String(err)); });

  // What the game can start without (the music): fetched once it runs, then handed to
  // it; the offline copy is made when everything is in.
  function fetchLater(build, files) {
    Promise.all((build.later || []).map(function(f) {
      return fetchCounting(f, function() {}).then(function(bytes) {
        files[f] = bytes;
        var sound = /^sounds\/(.*)\.mp3$/.exec(f);
        if (!sound) return;
        if (window.Module.mirudanSoundArrived) window.Module.mirudanSoundArrived(sound[1], bytes);
        else window.Module.mirudanSounds[sound[1]] = bytes;
      }, function(err) {
        var sound = /^sounds\/(.*)\.mp3$/.exec(f);
        if (sound && window.Module.mirudanSoundLost) window.Module.mirudanSoundLost(sound[1]);
        console.warn('mirudan: cannot load ' + f + ': ' + err.message);
      });
    })).then(function() { keepOffline(build, files); });
  }

  function start(files, later) {
    var fonts = [
      new FontFace('MirudanGame', files['fonts/game-regular.woff2'], {weight: '400'}),
      new FontFace('MirudanGame', files['fonts/game-bold.woff2'], {weight: '700'}),
    ];
    return Promise.all(fonts.map(function(f) { return f.load(); })).then(function() {
      fonts.forEach(function(f) { document.fonts.add(f); });
      var sounds = {};
      ['ClickSE', 'Jin', 'Scream'].forEach(function(name) {
        sounds[name] = files['sounds/' + name + '.mp3'];
      });
      window.Module = {
        wasmBinary: files['game.wasm'],
        getPreloadedPackage: function(name) { return files['game.data']; },
        mirudanSounds: sounds,
        // The sounds still to come: a play of one starts when it has arrived.
        mirudanSoundsLater: later.map(function(f) { return f.replace(/^sounds\/|\.mp3$/g, ''); }),
        print: function(text) { console.log(text); },
        printErr: function(text) { console.warn(text); },
        onRuntimeInitialized: function() {
          performance.mark('mirudan-runtime-ready');
          document.body.classList.add('ready');
          if (/[?&]test\b/.test(location.search)) window.mirudan = testApi();
        },
        onAbort: function(what) { fail(String(what)); },
      };
      var script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([files['game.js']], {type: 'text/javascript'}));
      document.body.appendChild(script);
    });
  }

  // What the browser tests ask of the running game (only with ?test in the address).
  function testApi() {
    var M = window.Module;
    var text = function(ptr) { return M.UTF8ToString(ptr); };
    var withString = function(s, f) {
      var n = M.lengthBytesUTF8(s) + 1, p = M._malloc(n);
      M.stringToUTF8(s, p, n);
      try { return f(p); } finally { M._free(p); }
    };
    return {
      state: function() { return JSON.parse(text(M._mirudan_test_state())); },
      // In the page's CSS pixels, where a touch would land.
      clipPoint: function(path) {
        var p = JSON.parse(withString(path, function(q) { return text(M._mirudan_test_clip_point(q)); }));
        if (!p) return null;
        var r = document.getElementById('game').getBoundingClientRect();
        return [p[0] + r.left, p[1] + r.top];
      },
      clipFrame: function(path) {
        return withString(path, function(p) { return M._mirudan_test_clip_frame(p); });
      },
      stageToCss: function(x, y) {
        var p = JSON.parse(text(M._mirudan_test_stage_to_css(x, y)));
        var r = document.getElementById('game').getBoundingClientRect();
        return [p[0] + r.left, p[1] + r.top];
      },
      // Pointer events the game has been given so far.
      inputs: function() { return M.mirudanInputs || 0; },
      hold: function(held) { M._mirudan_test_hold(held ? 1 : 0); },
      advance: function(n) { M._mirudan_test_advance(n); },
    };
  }
})();
