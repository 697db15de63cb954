// SPDX-License-Identifier: MIT
// The browser's side of the web backend: the canvas, pointer input, Web Audio, the
// stored record, iframes for web views, links and the page's own events. Everything
// here runs on the page's one thread; events reach the game through the exported
// mirudan_on_* functions of web_backend.cpp.

mergeInto(LibraryManager.library, {
  $MirudanWeb__postset: 'MirudanWeb.init();',
  $MirudanWeb__deps: ['malloc', 'free'],
  $MirudanWeb: {
    canvas: null,
    ctx: null,
    image: null,
    imageBuffer: null,
    letterbox: {left: 0, top: 0, scale: 1},
    finger: null,
    views: {},
    audio: null,
    master: null,
    buffers: {},
    coming: {},
    waiting: {},
    playing: {},
    historyArmed: false,
    ended: false,
    viewTimeoutMs: 10000,
    stopFadeS: 0.02,

    init: function() {
      if (typeof document === 'undefined') return;
      var canvas = document.getElementById('stage');
      MirudanWeb.canvas = canvas;
      MirudanWeb.ctx = canvas.getContext('2d', {alpha: false});
      MirudanWeb.measureText = document.createElement('canvas').getContext('2d',
          {willReadFrequently: true});
    },

    call: function(name) {
      if (MirudanWeb.ended) return;
      var args = Array.prototype.slice.call(arguments, 1);
      Module['_' + name].apply(null, args);
    },

    // The container's size in CSS pixels: the visible area inside the safe areas.
    area: function() {
      var box = document.getElementById('game');
      var r = box.getBoundingClientRect();
      return {x: r.left, y: r.top, width: r.width, height: r.height};
    },

    unlockAudio: function() {
      var a = MirudanWeb.audio;
      if (a && a.state !== 'running') a.resume().catch(function() {});
    },

    // The game's own history entry: the browser's back button comes back to the page
    // as a back key instead of leaving it. Only an entry made with a tap counts as a
    // real step back in some browsers, so it is made on the first tap.
    armHistory: function() {
      if (MirudanWeb.historyArmed) return;
      MirudanWeb.historyArmed = true;
      history.pushState({mirudan: 'game'}, '');
    },

    listen: function() {
      var canvas = MirudanWeb.canvas;
      var point = function(e) {
        // Counted for the page's tests, which wait for their touches to arrive.
        Module['mirudanInputs'] = (Module['mirudanInputs'] || 0) + 1;
        var a = MirudanWeb.area();
        return [e.clientX - a.x, e.clientY - a.y];
      };
      canvas.addEventListener('pointerdown', function(e) {
        MirudanWeb.unlockAudio();
        MirudanWeb.armHistory();
        e.preventDefault();
        // The first finger is the finger; others are ignored until it lifts.
        if (MirudanWeb.finger !== null) return;
        if (e.pointerType === 'mouse' && e.button !== 0) return;
        MirudanWeb.finger = e.pointerId;
        try { canvas.setPointerCapture(e.pointerId); } catch (err) {}
        var p = point(e);
        MirudanWeb.call('mirudan_on_pointer', 0, p[0], p[1]);
      });
      canvas.addEventListener('pointermove', function(e) {
        if (MirudanWeb.finger !== null && e.pointerId !== MirudanWeb.finger) return;
        if (MirudanWeb.finger === null && e.pointerType !== 'mouse') return;
        var p = point(e);
        MirudanWeb.call('mirudan_on_pointer', 1, p[0], p[1]);
      });
      var up = function(e) {
        // Some browsers count only the end of a touch as the gesture that may start sound.
        MirudanWeb.unlockAudio();
        if (e.pointerId !== MirudanWeb.finger) return;
        MirudanWeb.finger = null;
        var p = point(e);
        MirudanWeb.call('mirudan_on_pointer', 2, p[0], p[1]);
      };
      canvas.addEventListener('pointerup', up);
      canvas.addEventListener('pointercancel', up);
      canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      window.addEventListener('keydown', function(e) {
        MirudanWeb.unlockAudio();
        if (e.repeat) return;
        var back = e.key === 'Escape' || e.key === 'GoBack' || e.key === 'BrowserBack';
        if (MirudanWeb.ended) return;
        var cancelled = Module['_mirudan_on_key'](back ? 1 : 0, e.keyCode | 0);
        if (cancelled) e.preventDefault();
      });
      window.addEventListener('popstate', function(e) {
        if (MirudanWeb.ended || !MirudanWeb.historyArmed) return;
        // Our entry was left: a back key for the game. When it takes the key over, the
        // entry is put back; when it does not (before the title), the back goes on.
        MirudanWeb.historyArmed = false;
        if (Module['_mirudan_on_key'](1, 0)) {
          MirudanWeb.armHistory();
        } else {
          history.back();
        }
      });
      document.addEventListener('visibilitychange', function() {
        MirudanWeb.call('mirudan_on_active', document.visibilityState === 'visible' ? 1 : 0);
      });
      window.addEventListener('pagehide', function() { MirudanWeb.call('mirudan_on_active', 0); });
      window.addEventListener('pageshow', function(e) {
        if (e.persisted) MirudanWeb.call('mirudan_on_active', 1);
      });
      window.addEventListener('resize', function() { MirudanWeb.call('mirudan_on_resize'); });
      // Views placed by a handed-off page (see the iframes below) tell us of link taps.
      window.addEventListener('message', MirudanWeb.onMessage);
    },

    // ---- web views
    // Stage units to the CSS pixels of the game's area, through the letterbox. The page
    // inside is laid out in stage units, as on the desktop, and scaled with the stage.
    place: function(view) {
      var f = view.frame.style, v = view.viewport, lb = MirudanWeb.letterbox;
      if (!view.attached || !v) {
        f.display = 'none';
        return;
      }
      f.display = 'block';
      f.left = (lb.left + v.x * lb.scale) + 'px';
      f.top = (lb.top + v.y * lb.scale) + 'px';
      f.width = v.width + 'px';
      f.height = v.height + 'px';
      f.transform = 'scale(' + lb.scale + ')';
    },

    // A load request: the frame's load event completes it, our own timeout fails it
    // (a browser tells a page nothing of a frame's network errors).
    startLoad: function(view) {
      var W = MirudanWeb;
      view.loading = true;
      clearTimeout(view.timer);
      view.timer = setTimeout(function() {
        if (!view.loading || W.views[view.id] !== view) return;
        view.loading = false;
        W.call('mirudan_on_view_event', view.id, 1);
      }, W.viewTimeoutMs);
      view.frame.src = view.url;
      if (view.attached && !view.frame.isConnected) {
        document.getElementById('views').appendChild(view.frame);
      }
    },

    onFrameLoad: function(view) {
      var W = MirudanWeb;
      if (W.views[view.id] !== view) return;
      if (view.loading) {
        view.loading = false;
        view.loaded = true;
        clearTimeout(view.timer);
        W.call('mirudan_on_view_event', view.id, 0);
        return;
      }
      // The page went elsewhere by itself (a link inside the frame): once loaded, a
      // view stays on its page, so it goes back there.
      if (view.loaded) W.startLoad(view);
    },

    // A view's page may hand a tapped link over: parent.postMessage({mirudan: 'open',
    // url: ...}, '*'). The game's location-changing handler then decides.
    onMessage: function(e) {
      var W = MirudanWeb, data = e.data;
      if (!data || typeof data !== 'object' || data.mirudan !== 'open' ||
          typeof data.url !== 'string' || !/^https?:\/\//i.test(data.url)) return;
      var view = null;
      Object.keys(W.views).forEach(function(id) {
        if (W.views[id].frame.contentWindow === e.source) view = W.views[id];
      });
      if (!view) return;
      var n = lengthBytesUTF8(data.url) + 1;
      var ptr = _malloc(n);
      stringToUTF8(data.url, ptr, n);
      var cancelled = Module['_mirudan_on_view_location'](view.id, ptr);
      _free(ptr);
      // Not taken over (before the first load-complete): the view follows the link.
      if (!cancelled && W.views[view.id] === view) {
        view.url = data.url;
        W.startLoad(view);
      }
    },

    // ---- links
    // The app schemes of the share buttons as the web pages that phones hand to the app
    // when it is installed; a page cannot tell whether a scheme did anything.
    webUrl: function(url) {
      var after = function(prefix) {
        var text = url.substring(prefix.length);
        try { text = decodeURIComponent(text); } catch (err) {}
        return encodeURIComponent(text);
      };
      if (/^https?:\/\//i.test(url)) return url;
      if (url.indexOf('twitter://post?message=') === 0)
        return 'https://twitter.com/intent/tweet?text=' + after('twitter://post?message=');
      if (url.indexOf('line://msg/text/?') === 0)
        return 'https://line.me/R/msg/text/?' + after('line://msg/text/?');
      console.warn('mirudan: no way to open ' + url + ' in a browser');
      return null;
    },

    // ---- sound
    startAudio: function() {
      var W = MirudanWeb;
      var Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      var a = new Ctx();
      W.audio = a;
      W.master = a.createGain();
      W.master.connect(a.destination);
      var sounds = Module['mirudanSounds'] || {};
      Object.keys(sounds).forEach(function(name) { W.decode(name, sounds[name]); });
      // Sounds the page fetches after the start: a play of one waits for it.
      (Module['mirudanSoundsLater'] || []).forEach(function(name) {
        if (!sounds[name]) W.coming[name] = true;
      });
      Module['mirudanSoundArrived'] = function(name, bytes) { W.decode(name, bytes); };
      Module['mirudanSoundLost'] = function(name) { W.lost(name); };
    },

    decode: function(name, bytes) {
      var W = MirudanWeb;
      // A copy: decoding takes the buffer over, and the page may keep the bytes.
      W.audio.decodeAudioData(bytes.slice(0)).then(function(buffer) {
        W.buffers[name] = buffer;
        delete W.coming[name];
        W.startWaiting(name);
      }, function(err) {
        console.warn('mirudan: cannot decode the sound ' + name + ': ' + err);
        W.lost(name);
      });
    },

    // A sound that will not come: the plays waiting for it never start.
    lost: function(name) {
      var W = MirudanWeb;
      delete W.coming[name];
      Object.keys(W.waiting).forEach(function(id) {
        if (W.waiting[id].name === name) delete W.waiting[id];
      });
    },

    // The plays that waited for `name`, started where they would be by now; one that
    // would have ended by now ends.
    startWaiting: function(name) {
      var W = MirudanWeb;
      Object.keys(W.waiting).forEach(function(id) {
        var wait = W.waiting[id];
        if (wait.name !== name) return;
        delete W.waiting[id];
        if (W.ended) return;
        var late = (performance.now() - wait.since) / 1000;
        if (!W.start(W.buffers[name], wait.offsetMs, wait.loops, Number(id), late))
          W.call('mirudan_on_playback_complete', Number(id));
      });
    },

    // Starts `buffer` from `offsetMs`, `loops` times over, as if it had started `late`
    // seconds ago. False when it would have ended by now.
    start: function(buffer, offsetMs, loops, id, late) {
      var W = MirudanWeb, a = W.audio;
      var offset = Math.min(Math.max(offsetMs / 1000, 0), buffer.duration);
      var times = Math.max(1, loops);
      var span = buffer.duration - offset;
      var total = times * span;
      if (late > 0 && late >= total) return false;
      var source = a.createBufferSource();
      source.buffer = buffer;
      var gain = a.createGain();
      source.connect(gain);
      gain.connect(W.master);
      if (times > 1) {
        source.loop = true;
        source.loopStart = offset;
        source.loopEnd = buffer.duration;
      }
      var play = {source: source, gain: gain, stopped: false};
      W.playing[id] = play;
      source.onended = function() {
        if (W.playing[id] !== play) return;
        delete W.playing[id];
        if (!play.stopped) W.call('mirudan_on_playback_complete', id);
      };
      source.start(0, span > 0 ? offset + late % span : offset);
      if (times > 1) source.stop(a.currentTime + total - late);
      return true;
    },
  },

  mirudan_web_start__deps: ['$MirudanWeb'],
  mirudan_web_start: function() {
    MirudanWeb.listen();
    MirudanWeb.startAudio();
  },

  mirudan_web_area__deps: ['$MirudanWeb'],
  mirudan_web_area: function(out) {
    var a = MirudanWeb.area();
    var dpr = window.devicePixelRatio || 1;
    HEAPF64[(out >> 3) + 0] = a.width;
    HEAPF64[(out >> 3) + 1] = a.height;
    HEAPF64[(out >> 3) + 2] = dpr;
    HEAPF64[(out >> 3) + 3] = (screen.width || 0) * dpr;
    HEAPF64[(out >> 3) + 4] = (screen.height || 0) * dpr;
  },

  // The canvas's pixels are `width` x `height` device pixels over the CSS area.
  mirudan_web_canvas_size__deps: ['$MirudanWeb'],
  mirudan_web_canvas_size: function(width, height, left, top, scale) {
    var c = MirudanWeb.canvas;
    if (c.width !== width || c.height !== height) {
      c.width = width;
      c.height = height;
    }
    MirudanWeb.letterbox = {left: left, top: top, scale: scale};
    Object.keys(MirudanWeb.views).forEach(function(id) { MirudanWeb.place(MirudanWeb.views[id]); });
  },

  // Copies the RGBA pixels of `rect` from wasm memory to the canvas.
  mirudan_web_put__deps: ['$MirudanWeb'],
  mirudan_web_put: function(pixels, width, height, x, y, w, h) {
    var W = MirudanWeb;
    if (!W.image || W.imageBuffer !== HEAPU8.buffer || W.image.width !== width ||
        W.image.height !== height || W.imagePtr !== pixels) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
      W.image = new ImageData(bytes, width, height);
      W.imageBuffer = HEAPU8.buffer;
      W.imagePtr = pixels;
    }
    W.ctx.putImageData(W.image, 0, 0, x, y, w, h);
  },

  // One line of text as an alpha mask: white glyphs drawn by the browser with the game's
  // web font, grown by `outline` pixels all round when it is above 0 (an outline drawn
  // beneath the letters). Returns a malloc'd block (width * height bytes) and fills
  // out[0..2] with width, height and ascent (without the outline); 0 when there is
  // nothing to draw.
  mirudan_web_text_mask__deps: ['$MirudanWeb', 'malloc'],
  mirudan_web_text_mask: function(textPtr, familyPtr, pixelSize, bold, outline, out) {
    var text = UTF8ToString(textPtr);
    var ctx = MirudanWeb.measureText;
    var font = (bold ? 'bold ' : '') + pixelSize + 'px "' + UTF8ToString(familyPtr) + '", sans-serif';
    ctx.font = font;
    var m = ctx.measureText(text);
    var ascent = Math.ceil(m.fontBoundingBoxAscent || pixelSize * 0.88);
    var descent = Math.ceil(m.fontBoundingBoxDescent || pixelSize * 0.24);
    var pad = Math.max(0, outline | 0);
    var width = Math.ceil(Math.max(m.width, m.actualBoundingBoxRight || 0)) + 2 + 2 * pad;
    var height = ascent + descent + 2 * pad;
    if (width <= 2 + 2 * pad || height <= 0) return 0;
    var c = ctx.canvas;
    if (c.width < width || c.height < height) {
      c.width = Math.max(c.width, width);
      c.height = Math.max(c.height, height);
    }
    ctx.font = font;
    ctx.clearRect(0, 0, width, height);
    ctx.fillStyle = '#fff';
    ctx.textBaseline = 'alphabetic';
    ctx.textAlign = 'left';
    if (pad > 0) {
      ctx.strokeStyle = '#fff';
      ctx.lineJoin = 'round';
      ctx.lineWidth = 2 * pad;
      ctx.strokeText(text, pad, ascent + pad);
    }
    ctx.fillText(text, pad, ascent + pad);
    var data = ctx.getImageData(0, 0, width, height).data;
    var ptr = _malloc(width * height);
    if (!ptr) return 0;
    for (var i = 0, n = width * height; i < n; ++i) HEAPU8[ptr + i] = data[i * 4 + 3];
    HEAP32[(out >> 2) + 0] = width;
    HEAP32[(out >> 2) + 1] = height;
    HEAP32[(out >> 2) + 2] = ascent;
    return ptr;
  },

  // ---- sound: each playback has its own gain, so a stop can fade instead of click.
  mirudan_web_play__deps: ['$MirudanWeb'],
  mirudan_web_play: function(namePtr, offsetMs, loops, id) {
    var W = MirudanWeb;
    var name = UTF8ToString(namePtr);
    if (!W.audio) return 0;
    var buffer = W.buffers[name];
    if (!buffer) {
      if (!W.coming[name]) return 0;
      W.waiting[id] = {name: name, offsetMs: offsetMs, loops: loops, since: performance.now()};
      return 1;
    }
    return W.start(buffer, offsetMs, loops, id, 0) ? 1 : 0;
  },

  mirudan_web_stop__deps: ['$MirudanWeb'],
  mirudan_web_stop: function(id) {
    var W = MirudanWeb;
    delete W.waiting[id];
    var play = W.playing[id];
    if (!play) return;
    play.stopped = true;
    delete W.playing[id];
    var now = W.audio.currentTime;
    play.gain.gain.setValueAtTime(1, now);
    play.gain.gain.linearRampToValueAtTime(0, now + W.stopFadeS);
    try { play.source.stop(now + W.stopFadeS); } catch (err) {}
  },

  mirudan_web_volume__deps: ['$MirudanWeb'],
  mirudan_web_volume: function(volume) {
    var W = MirudanWeb;
    if (!W.master) return;
    // At once for the ear, over 20 ms so that the step does not click.
    var g = W.master.gain, now = W.audio.currentTime;
    g.cancelScheduledValues(now);
    g.setValueAtTime(g.value, now);
    g.linearRampToValueAtTime(volume, now + W.stopFadeS);
  },

  // Safari's audio session is the one web equivalent of the ambient mode.
  mirudan_web_ambient: function() {
    if (navigator.audioSession) {
      try { navigator.audioSession.type = 'ambient'; } catch (err) {}
    }
  },

  // ---- the stored record
  mirudan_web_store_get__deps: ['malloc'],
  mirudan_web_store_get: function(keyPtr) {
    var value;
    try { value = localStorage.getItem(UTF8ToString(keyPtr)); } catch (err) { value = null; }
    if (value === null) return 0;
    var n = lengthBytesUTF8(value) + 1;
    var ptr = _malloc(n);
    stringToUTF8(value, ptr, n);
    return ptr;
  },

  // One setItem is the whole write: the browser replaces the value atomically.
  // Returns 0, or a malloc'd message saying why it failed.
  mirudan_web_store_set__deps: ['malloc'],
  mirudan_web_store_set: function(keyPtr, valuePtr) {
    try {
      localStorage.setItem(UTF8ToString(keyPtr), UTF8ToString(valuePtr));
      return 0;
    } catch (err) {
      var text = String(err && err.name ? err.name + ': ' + err.message : err);
      var n = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(n);
      stringToUTF8(text, ptr, n);
      return ptr;
    }
  },

  mirudan_web_store_has: function(keyPtr) {
    try { return localStorage.getItem(UTF8ToString(keyPtr)) !== null ? 1 : 0; } catch (err) {
      return 0;
    }
  },

  // ---- web views: sandboxed iframes over the canvas
  mirudan_web_view_create__deps: ['$MirudanWeb'],
  mirudan_web_view_create: function(id) {
    var W = MirudanWeb;
    var frame = document.createElement('iframe');
    // Scripts run; no top navigation, no same-origin access; a tapped link may open a
    // new tab, which leaves the sandbox so the page there works as usual.
    frame.setAttribute('sandbox', 'allow-scripts allow-popups allow-popups-to-escape-sandbox');
    frame.setAttribute('referrerpolicy', 'no-referrer');
    frame.setAttribute('scrolling', 'no');
    frame.className = 'view';
    frame.dataset.view = String(id);
    var view = {id: id, frame: frame, url: '', viewport: null, loading: false, loaded: false,
                timer: 0, attached: false};
    frame.addEventListener('load', function() { W.onFrameLoad(view); });
    W.views[id] = view;
  },


  mirudan_web_view_attach__deps: ['$MirudanWeb'],
  mirudan_web_view_attach: function(id) {
    var view = MirudanWeb.views[id];
    if (!view || view.attached) return;
    view.attached = true;
    // In the page from its first load on: an empty frame would report a load of its own.
    if (view.url) document.getElementById('views').appendChild(view.frame);
    MirudanWeb.place(view);
  },

  mirudan_web_view_viewport__deps: ['$MirudanWeb'],
  mirudan_web_view_viewport: function(id, has, x, y, w, h) {
    var view = MirudanWeb.views[id];
    if (!view) return;
    view.viewport = has ? {x: x, y: y, width: w, height: h} : null;
    MirudanWeb.place(view);
  },

  mirudan_web_view_load__deps: ['$MirudanWeb'],
  mirudan_web_view_load: function(id, urlPtr) {
    var view = MirudanWeb.views[id];
    if (!view) return;
    view.url = UTF8ToString(urlPtr);
    MirudanWeb.startLoad(view);
  },

  mirudan_web_view_reload__deps: ['$MirudanWeb'],
  mirudan_web_view_reload: function(id) {
    var view = MirudanWeb.views[id];
    if (!view || !view.url) return;
    MirudanWeb.startLoad(view);
  },

  mirudan_web_view_dispose__deps: ['$MirudanWeb'],
  mirudan_web_view_dispose: function(id) {
    var view = MirudanWeb.views[id];
    if (!view) return;
    clearTimeout(view.timer);
    delete MirudanWeb.views[id];
    view.frame.remove();
  },

  // ---- links: a new tab with no way back to this page
  mirudan_web_open__deps: ['$MirudanWeb'],
  mirudan_web_open: function(urlPtr) {
    var url = MirudanWeb.webUrl(UTF8ToString(urlPtr));
    if (!url) return;
    window.open(url, '_blank', 'noopener');
  },

  mirudan_web_user_agent__deps: ['malloc'],
  mirudan_web_user_agent: function() {
    var ua = navigator.userAgent || '';
    // iPadOS reports itself as a Mac; a Mac with touch is an iPad.
    var ios = /iPhone|iPad|iPod/.test(ua) ||
        (/Macintosh/.test(ua) && navigator.maxTouchPoints > 1);
    var text = (ios ? 'iOS' : (/Android/.test(ua) ? 'Android' : 'Web')) + ' ' + ua;
    var n = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(n);
    stringToUTF8(text, ptr, n);
    return ptr;
  },

  // A page cannot close itself: the game ends by stopping and saying goodbye.
  mirudan_web_end__deps: ['$MirudanWeb'],
  mirudan_web_end: function() {
    var W = MirudanWeb;
    W.ended = true;
    Object.keys(W.views).forEach(function(id) {
      clearTimeout(W.views[id].timer);
      W.views[id].frame.remove();
    });
    W.views = {};
    Object.keys(W.playing).forEach(function(id) {
      try { W.playing[id].source.stop(); } catch (err) {}
    });
    W.playing = {};
    W.waiting = {};
    if (W.audio) W.audio.suspend().catch(function() {});
    document.body.classList.add('ended');
  },
});
