// The browser side of the web host (platform/web/web_host.cpp): the canvas,
// the pointer, the clock, Web Audio, the program folder in IndexedDB and the
// page's messages.
mergeInto(LibraryManager.library, {
  $SG__deps: ['$FS', '$IDBFS'],
  $SG: {
    canvas: null,
    ctx: null,
    image: null,
    events: [],  // [kind, x, y]: 0 a move, 1 a click, 2 a close request
    // The game's clock stands still while the page is hidden.
    hiddenSince: -1,
    hiddenTotal: 0,
    firstFrameAt: -1,
    presented: false,
    audio: null,
    woken: false,
    sounds: [],
    freeIds: [],
    // The pointer position last handed to the game. A move goes to the game
    // only when the pointer is somewhere new: a press where the pointer
    // already is must leave the position the game itself may have set since
    // (the scope pulls it into its field).
    pointer: null,
    // Fingers on the screen, by pointer id.
    touches: {},
    lastTouchAt: -1e9,
    marginTap: null,
    noMargin: false,
    askedFullScreen: false,
    askedToKeep: false,
    // Whether the frame shown is the scope's, where another finger fires at the aim.
    scope: false,
    // The program folder, in the browser's storage, and the locks held on it by id.
    folder: null,
    held: {},
    lastLock: 0,

    // The clock, the calendar, the waits, the pacing of frames and the input
    // go through these six, which the browser tests replace to run a script on
    // a virtual clock (tests/web/scripted.js), and the sounds and the game's
    // end through play and end, which they follow (tests/web/hooks.js). The
    // page keeps the host to itself: its script runs inside a function.
    now: function() {
      var t = SG.hiddenSince >= 0 ? SG.hiddenSince : performance.now();
      // Far above 50 from the start, as the game expects of its tick count.
      return t - SG.hiddenTotal + 100000;
    },

    secondsOfDay: function() {
      var d = new Date();
      return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
    },

    // Year, month, day, hour, minute, second, millisecond, minutes ahead of UTC.
    localTime: function() {
      var d = new Date();
      return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(),
              d.getMilliseconds(), -d.getTimezoneOffset()];
    },

    // Through the wait even when it is already over: when the game resumes,
    // this is called again, and only the wait can end the resuming.
    waitUntil: function(tick) {
      Asyncify.handleSleep(function(wakeUp) {
        var check = function() {
          var left = tick - SG.now();
          if (left <= 0) wakeUp();
          else setTimeout(check, SG.hiddenSince >= 0 ? 250 : Math.min(left, 1000));
        };
        check();
      });
    },

    // One frame a display refresh; none while the page is hidden.
    pace: function(wakeUp) {
      var shown = function(t) {
        if (SG.hiddenSince >= 0) {
          setTimeout(function() { requestAnimationFrame(shown); }, 250);
          return;
        }
        if (SG.firstFrameAt < 0) {
          SG.firstFrameAt = t;
          if (Module.sgFirstFrame) Module.sgFirstFrame();
        }
        wakeUp();
      };
      requestAnimationFrame(shown);
    },

    takeEvent: function() { return SG.events.shift(); },

    // Where a point of the page falls in the 800 x 600 frame, kept inside it:
    // a pointer off the canvas stays on its edge, as the desktop confines it.
    toFrame: function(clientX, clientY) {
      var r = SG.canvas.getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) return [0, 0];
      var x = (clientX - r.left) * 800 / r.width, y = (clientY - r.top) * 600 / r.height;
      return [Math.min(Math.max(x, 0), 799.999), Math.min(Math.max(y, 0), 599.999)];
    },

    moveTo: function(x, y) {
      if (SG.pointer && SG.pointer[0] === x && SG.pointer[1] === y) return;
      SG.pointer = [x, y];
      SG.push(0, x, y);
    },

    push: function(kind, x, y) {
      var last = SG.events[SG.events.length - 1];
      // A move only sets the pointer position, so a run of moves is worth its last one.
      if (kind === 0 && last && last[0] === 0) {
        last[1] = x;
        last[2] = y;
        return;
      }
      SG.events.push([kind, x, y]);
    },

    // The frame as large as the window allows, centred, in whole CSS pixels.
    layout: function() {
      var w = window.innerWidth, h = window.innerHeight;
      var scale = Math.min(w / 800, h / 600);
      var cw = Math.max(1, Math.round(800 * scale)), ch = Math.max(1, Math.round(600 * scale));
      var left = Math.floor((w - cw) / 2), top = Math.floor((h - ch) / 2);
      var s = SG.canvas.style;
      s.width = cw + 'px';
      s.height = ch + 'px';
      s.left = left + 'px';
      s.top = top + 'px';
      // No black margin wide enough for a finger's double tap.
      SG.noMargin = w - cw < 2 * SG.FINGER && h - ch < 2 * SG.FINGER;
      // A phone held upright shows a small frame: the room below it asks
      // the player to turn the phone.
      var turn = document.getElementById('turn');
      if (turn) {
        var below = h - top - ch;
        var show = h > w && below >= 3 * SG.FINGER && SG.canvas.style.display !== 'none' &&
                   window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
        turn.style.display = show ? 'block' : 'none';
        turn.style.top = (top + ch + SG.FINGER) + 'px';
      }
    },

    FINGER: 24,  // CSS pixels: half a fingertip
    // CSS pixels a finger may move and still tap: a finger pressing
    // deliberately trembles by a pixel or two.
    SLOP: 10,
    // A dragging finger moves the pointer on the screen by as far as it
    // travels, so that on a landscape phone one stroke crosses the scope's
    // field, but never by more than this many frame pixels for each CSS
    // pixel: a finger seen at whole CSS pixels then still reaches within one
    // frame pixel of every point, a scope shot's 10.
    DRAG_MAX: 1.4,

    dragGain: function() {
      var w = SG.canvas.getBoundingClientRect().width;
      return w > 0 ? Math.min(800 / w, SG.DRAG_MAX) : 1;
    },

    fullScreenElement: function() {
      return document.fullscreenElement || document.webkitFullscreenElement || null;
    },

    // Safari has only the prefixed full screen.
    toggleFullScreen: function() {
      var d = document, e = d.documentElement;
      var quiet = function(p) { if (p && p.catch) p.catch(function() {}); };
      if (SG.fullScreenElement()) {
        var exit = d.exitFullscreen || d.webkitExitFullscreen;
        if (exit) quiet(exit.call(d));
      } else {
        var enter = e.requestFullscreen || e.webkitRequestFullscreen;
        if (enter) quiet(enter.call(e));
      }
    },

    onCanvas: function(clientX, clientY) {
      var r = SG.canvas.getBoundingClientRect();
      return clientX >= r.left && clientX < r.right && clientY >= r.top && clientY < r.bottom;
    },

    onButton: function(e) { return !!(e.target && e.target.closest && e.target.closest('button')); },

    // A mouse event a browser makes up after a touch is not the mouse's.
    fromTouch: function(e) {
      return (e.sourceCapabilities && e.sourceCapabilities.firesTouchEvents) || performance.now() - SG.lastTouchAt < 1000;
    },

    // Touch. A finger is a tap until it has moved farther than SLOP: lifted,
    // it shoots where it landed, whatever other fingers are down. Moved
    // farther, it drags: the pointer moves by as far as it travels, wherever
    // it lies, so that it never covers what it aims at, and its lift fires
    // nothing, so that it may be put down again to aim on. Only on the
    // scope's screen, while a finger drags, does another finger fire where
    // the pointer is, without moving it: as soon as it touches, or as it
    // lifts if it was down before. Elsewhere a palm resting on the screen
    // drags as it creeps, and the other hand's taps still shoot where they land.
    dragging: function() {
      for (var id in SG.touches) if (SG.touches[id].drag) return true;
      return false;
    },

    aiming: function() { return SG.scope && SG.dragging(); },

    touchDown: function(e) {
      // The first finger down: any other the browser never said was lifted is gone.
      if (e.isPrimary) SG.touches = {};
      if (SG.aiming()) {
        SG.touches[e.pointerId] = {spent: true};
        SG.push(1, 0, 0);
        return;
      }
      SG.touches[e.pointerId] = {x0: e.clientX, y0: e.clientY, drag: false, spent: false};
    },

    touchMove: function(e) {
      var t = SG.touches[e.pointerId];
      if (!t || t.spent) return;
      var dx = e.clientX - t.x0, dy = e.clientY - t.y0;
      if (!t.drag) {
        if (dx * dx + dy * dy <= SG.SLOP * SG.SLOP) return;
        // One finger aims at a time: a second one moved far is no tap either.
        if (SG.dragging()) {
          t.spent = true;
          return;
        }
        t.drag = true;
        t.gain = SG.dragGain();
        t.base = SG.pointer ? SG.pointer.slice() : [0, 0];
      }
      t.dx = dx;
      t.dy = dy;
      var to = [t.base[0] + dx * t.gain, t.base[1] + dy * t.gain];
      var kept = [Math.min(Math.max(to[0], 0), 799.999), Math.min(Math.max(to[1], 0), 599.999)];
      // Past an edge the pointer stays on it, and comes back as soon as the finger does.
      t.base[0] += kept[0] - to[0];
      t.base[1] += kept[1] - to[1];
      SG.moveTo(kept[0], kept[1]);
    },

    touchUp: function(e) {
      var t = SG.touches[e.pointerId];
      delete SG.touches[e.pointerId];
      if (!t || t.spent || t.drag) return;
      if (SG.aiming()) {
        SG.push(1, 0, 0);
        return;
      }
      if (SG.onCanvas(t.x0, t.y0)) {
        var p = SG.toFrame(t.x0, t.y0);
        SG.moveTo(p[0], p[1]);
        SG.push(1, 0, 0);
        // A finger dragging meanwhile moves the pointer on from there.
        for (var id in SG.touches) {
          var d = SG.touches[id];
          if (d.drag) d.base = [p[0] - d.dx * d.gain, p[1] - d.dy * d.gain];
        }
        // With no margin to double-tap, the first tap asks for full screen.
        if (SG.noMargin && !SG.askedFullScreen && !SG.fullScreenElement()) {
          SG.askedFullScreen = true;
          SG.toggleFullScreen();
        }
        return;
      }
      // A double tap on the black margin switches full screen on and off.
      var last = SG.marginTap;
      SG.marginTap = {at: e.timeStamp, x: t.x0, y: t.y0};
      if (last && e.timeStamp - last.at < 500 &&
          Math.abs(t.x0 - last.x) < 2 * SG.FINGER && Math.abs(t.y0 - last.y) < 2 * SG.FINGER) {
        SG.marginTap = null;
        SG.toggleFullScreen();
      }
    },

    // Best-effort storage, which the browser may clear when it runs short of
    // room, is asked to become persistent once: at the first best score
    // stored, or at once in the installed app. Chromium grants it or not
    // without a word; Firefox asks the player.
    keepScores: function() {
      if (SG.askedToKeep) return;
      SG.askedToKeep = true;
      var s = navigator.storage;
      if (!s || !s.persisted || !s.persist) return;
      s.persisted().then(function(kept) { return kept || s.persist(); }).catch(function() {});
    },

    // Only the best scores and the shooting log (and each one's replacement
    // while it is written) are kept in the browser's storage; the pictures
    // and sounds come with the page. Both are read again under a save's lock.
    keeps: function(path) { return /\/(save\.dat|rounds\.csv)[^\/]*$/i.test(path) || SG.isReplay(path); },

    // A save's lock, between the page's tabs: a Web Lock on the folder, as
    // the desktop game locks the folder, from before the file is read again
    // until it is replaced and stored. Not one IndexedDB transaction: the
    // game compares and writes in its own code, over several tasks, and a
    // transaction ends at the first task that leaves it idle. done gets the
    // lock's id, -1 when another tab held it for waitMs, or -2 where the
    // browser has no such lock (the file is read again all the same).
    lockFolder: function(path, waitMs, done) {
      var reread = function(result) {
        SG.readStored(path, function() { SG.readStoredReplays(function() { done(result); }); });
      };
      var locks = navigator.locks;
      if (!locks || !locks.request) {
        reread(-2);
        return;
      }
      var id = ++SG.lastLock, options = {}, timer = null;
      if (waitMs <= 0) {
        options.ifAvailable = true;
      } else if (window.AbortController) {
        var abort = new AbortController();
        options.signal = abort.signal;
        timer = setTimeout(function() { abort.abort(); }, waitMs);
      }
      var name = 'stand-de-tir ' + path.replace(/\/[^\/]*$/, '');
      locks.request(name, options, function(lock) {
        clearTimeout(timer);
        if (!lock) {
          done(-1);
          return;
        }
        return new Promise(function(release) {
          SG.held[id] = release;
          reread(id);
        });
      }).catch(function(e) {
        clearTimeout(timer);
        // A page opened from disk may be refused the lock.
        if (e && e.name === 'AbortError') done(-1);
        else reread(-2);
      });
    },

    unlock: function(id) {
      var release = SG.held[id];
      delete SG.held[id];
      if (release) release();
    },

    // Puts what the browser's storage holds of a file it keeps in place of
    // this tab's copy, or takes the copy away if the storage has none.
    // Storage that cannot be read leaves the copy as it is.
    readStored: function(path, done) {
      if (!SG.folder || !SG.keeps(path)) {
        done();
        return;
      }
      IDBFS.getDB(SG.folder, function(err, db) {
        var get;
        try {
          if (err) throw err;
          get = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME).get(path);
        } catch (e) {
          done();
          return;
        }
        get.onsuccess = function() {
          try {
            if (get.result) IDBFS.storeLocalEntry(path, get.result, function() {});
            else if (FS.analyzePath(path).exists) FS.unlink(path);
          } catch (e) {
            console.warn('Shooting Gallery: ' + path + ' not read again (' + e + ')');
          }
          done();
        };
        get.onerror = function(e) {
          e.preventDefault();
          done();
        };
      });
    },

    installed: function() {
      return navigator.standalone === true || (window.matchMedia &&
        window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches);
    },

    // The audio is made at the player's first touch, click or key, in
    // that event: browsers keep it asleep until then, and making it waits
    // on the browser's audio service (35 ms at a browser's first page, 90 ms
    // on a busy machine), which start-up does without.
    wakeAudio: function() {
      SG.woken = true;
      if (!SG.audio) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
          SG.audio = new Context();
        } catch (e) {
          return;
        }
      }
      if (SG.audio.state !== 'running') SG.audio.resume().catch(function() {});
    },

    // The game names its files by their place in the program folder, which
    // a player never sees: each is named with the page's file that carries
    // it, the one to fetch again.
    folder: '/game',
    named: function(text) {
      var carrier = Module.getPreloadedPackage ? 'shooting-gallery.data' :
        decodeURIComponent(location.pathname.split('/').pop()) || 'shooting-gallery.html';
      return text.split(SG.folder + '/').map(function(part, i) {
        if (i === 0) return part;
        var name = part.match(/^[^\s/]*/)[0];
        return name + ', dans le fichier ' + carrier + part.slice(name.length);
      }).join('');
    },

    showMessage: function(id, text) {
      var box = document.getElementById('message'), p = document.getElementById(id);
      if (!box || !p) return;
      p.textContent = text;
      box.style.display = 'flex';
    },

    gains: function(s) {
      if (!s.left) return;
      var db = function(v) { return Math.pow(10, Math.min(Math.max(v, -10000), 0) / 2000); };
      // As the old sound device did: the far side is attenuated by |pan|
      // hundredths of a decibel, the near side stays at the volume.
      var g = db(s.volume), far = db(-Math.abs(s.pan));
      s.left.gain.value = g * (s.pan > 0 ? far : 1);
      s.right.gain.value = g * (s.pan < 0 ? far : 1);
    },

    makeSound: function(pcm, bytes, channels, rate, bits, durationMs, name) {
      var frameBytes = channels * bits / 8, frames = Math.floor(bytes / frameBytes);
      var buffer;
      try {
        buffer = new AudioBuffer({numberOfChannels: channels, length: Math.max(frames, 1), sampleRate: rate});
      } catch (e) {
        return -1;
      }
      var view = new DataView(HEAPU8.buffer, pcm, bytes);
      for (var c = 0; c < channels; c++) {
        var out = buffer.getChannelData(c);
        for (var i = 0; i < frames; i++) {
          var at = i * frameBytes + c * bits / 8;
          out[i] = bits === 8 ? (view.getUint8(at) - 128) / 128 : view.getInt16(at, true) / 32768;
        }
      }
      var sound = {buffer: buffer, name: UTF8ToString(name), durationMs: durationMs, start: -1,
                   loop: false, volume: 0, pan: 0, source: null, left: null, right: null};
      // A buffer is made at every play: the ids of freed ones are used again.
      if (SG.freeIds.length) {
        var id = SG.freeIds.pop();
        SG.sounds[id] = sound;
        return id;
      }
      SG.sounds.push(sound);
      return SG.sounds.length - 1;
    },

    // Runs f in a task of its own, soon: no timer's delay.
    nextTask: function(f) {
      if (!SG.tasks) {
        SG.tasks = [];
        SG.taskChannel = new MessageChannel();
        SG.taskChannel.port1.onmessage = function() { SG.tasks.shift()(); };
      }
      SG.tasks.push(f);
      SG.taskChannel.port2.postMessage(0);
    },

    // The shooting log (data_folder_web.cpp's folder) as a download, offered
    // on the menu once a round has written it: never over a round.
    LOG: '/game/rounds.csv',
    logBytes: function() {
      try {
        return FS.readFile(SG.LOG);
      } catch (e) {
        return null;
      }
    },
    offerLog: function() {
      var button = document.getElementById('carnet');
      if (!button) return;
      if (!SG.logButton) {
        SG.logButton = button;
        button.addEventListener('click', function() {
          var bytes = SG.logBytes();
          if (bytes) SG.download(bytes, 'rounds.csv', 'text/csv');
        });
      }
      var there = false;
      try {
        there = SG.onMenu && FS.stat(SG.LOG).size > 0;
      } catch (e) {}
      button.className = there ? 'offered' : '';
    },

    // The game has ended with this exit status.
    end: function() {
      if (SG.canvas) SG.canvas.style.display = 'none';
      var turn = document.getElementById('turn');
      if (turn) turn.style.display = 'none';
      var again = document.getElementById('again');
      if (again) again.textContent = 'Rejouer';
      SG.showMessage('ended', 'La partie est terminée.');
    },

    // Whether the sound is heard: it is not until the player woke the audio.
    play: function(id, flags) {
      var s = SG.sounds[id], ctx = SG.audio;
      if (!s) return false;
      SG.stop(s);
      s.loop = (flags & 1) !== 0;
      s.start = SG.now();
      // Never woken: nothing is heard, and the game goes on.
      if (!ctx) return false;
      if (!s.left) {
        var split = ctx.createChannelSplitter(2), merge = ctx.createChannelMerger(2);
        s.split = split;
        s.merge = merge;
        s.left = ctx.createGain();
        s.right = ctx.createGain();
        split.connect(s.left, 0);
        split.connect(s.right, s.buffer.numberOfChannels > 1 ? 1 : 0);
        s.left.connect(merge, 0, 0);
        s.right.connect(merge, 0, 1);
        merge.connect(ctx.destination);
        SG.gains(s);
      }
      var src = ctx.createBufferSource();
      src.buffer = s.buffer;
      src.loop = s.loop;
      src.connect(s.split);
      src.start();
      s.source = src;
      return true;
    },

    // Replays. Every round's is kept where the desktop keeps them, in the
    // data folder's replays/ (KeepRoundReplay bounds it: the last 50 and
    // each mode's best), and offered for download while its results show.
    // A replay file opened from the page, or dropped on it, is held in the
    // tab's session storage while the page loads anew to watch it, then
    // given to the game (sg_web_watch_file), which reads it as the desktop
    // reads one: its words for a file that is no replay. Only offered on
    // the menu and the results, never over a round.
    REPLAYS: '/game/replays',
    REPLAY_LIMIT: 4 << 20,  // kReplayLimit, platform/replay.h: a bigger file is refused unread
    WATCH_KEY: 'stand-de-tir replay',
    isReplay: function(path) { return path === SG.REPLAYS || path.indexOf(SG.REPLAYS + '/') === 0; },
    newestReplay: function() {
      var best = null, number = -1;
      try {
        FS.readdir(SG.REPLAYS).forEach(function(name) {
          var m = /^round-(\d+)-mode\d+\.sgreplay$/.exec(name);
          if (m && Number(m[1]) > number) {
            number = Number(m[1]);
            best = name;
          }
        });
      } catch (e) {}
      return best;
    },
    download: function(bytes, name, type) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], {type: type}));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 60000);
    },
    // Called at every frame with the screen it shows (web_host.cpp).
    offerReplays: function(screen) {
      var results = screen === 3, get = document.getElementById('replay-get');
      var open = document.getElementById('replay-open');
      if (!SG.replayButtons && get && open) {
        SG.replayButtons = true;
        get.addEventListener('click', function() {
          if (!SG.offered) return;
          try {
            SG.download(FS.readFile(SG.REPLAYS + '/' + SG.offered), SG.offered, 'application/octet-stream');
          } catch (e) {}
        });
        var input = document.createElement('input');
        input.type = 'file';
        input.accept = '.sgreplay';
        input.style.display = 'none';
        document.body.appendChild(input);
        input.addEventListener('change', function() {
          if (input.files && input.files[0]) SG.watchFile(input.files[0]);
          input.value = '';
        });
        open.addEventListener('click', function() { if (SG.mayWatch) input.click(); });
        // A file dropped anywhere on the page is never opened by the browser in the game's place.
        document.addEventListener('dragover', function(e) { e.preventDefault(); });
        document.addEventListener('drop', function(e) {
          e.preventDefault();
          var files = e.dataTransfer && e.dataTransfer.files;
          if (SG.mayWatch && files && files[0] && SG.onCanvas(e.clientX, e.clientY)) SG.watchFile(files[0]);
        });
      }
      if (SG.replayScreen === screen) return;
      SG.replayScreen = screen;
      // The round's own replay: the one written since the results last closed.
      if (!results) SG.replayBefore = SG.newestReplay();
      var newest = results && !SG.watching ? SG.newestReplay() : null;
      SG.offered = newest && newest !== SG.replayBefore ? newest : null;
      SG.mayWatch = !SG.watching && (screen === 1 || results);
      if (get) get.className = SG.offered ? 'offered' : '';
      if (open) open.className = SG.mayWatch ? 'offered' : '';
    },
    watchFile: function(file) {
      SG.mayWatch = false;
      var hold = function(bytes) {
        var text = '';
        for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        var held = {name: file.name, size: file.size, bytes: btoa(text)};
        try {
          sessionStorage.removeItem(SG.WATCH_KEY);
          sessionStorage.setItem(SG.WATCH_KEY, JSON.stringify(held));
        } catch (e) {
          // No room for it: the game is given an empty file, which it refuses.
          held.size = 0;
          held.bytes = '';
          try {
            sessionStorage.setItem(SG.WATCH_KEY, JSON.stringify(held));
          } catch (e2) {}
        }
        location.reload();
      };
      // A bigger file than the limit is never read: the game refuses it by its size.
      if (file.size > SG.REPLAY_LIMIT) {
        hold(new Uint8Array(0));
        return;
      }
      var reader = new FileReader();
      reader.onload = function() { hold(new Uint8Array(reader.result)); };
      reader.onerror = function() { SG.mayWatch = true; };
      reader.readAsArrayBuffer(file);
    },
    // Another tab may have kept rounds since this one read the storage: the
    // replays folder is read again with each save's lock, taken as a round
    // ends before its replay is written, so that the round is numbered after
    // theirs, set beside their best, and its store removes none of theirs.
    // Only what changed is read. Storage that cannot be read leaves the folder.
    readStoredReplays: function(done) {
      if (!SG.folder) {
        done();
        return;
      }
      IDBFS.getDB(SG.folder, function(err, db) {
        var store, range;
        try {
          if (err) throw err;
          store = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
          range = IDBKeyRange.bound(SG.REPLAYS, SG.REPLAYS + '/\uffff');
        } catch (e) {
          done();
          return;
        }
        var stored = {}, changed = [];
        var cursor = store.index('timestamp').openKeyCursor();
        cursor.onsuccess = function() {
          var c = cursor.result;
          if (c) {
            var key = String(c.primaryKey);
            if (SG.isReplay(key)) {
              stored[key] = true;
              var local = FS.analyzePath(key).exists ? FS.stat(key).mtime.getTime() : -1;
              if (local !== c.key.getTime()) changed.push(key);
            }
            c.continue();
            return;
          }
          // Gone from the storage: removed by another tab keeping its last 50.
          try {
            FS.readdir(SG.REPLAYS).forEach(function(name) {
              var p = SG.REPLAYS + '/' + name;
              if (name !== '.' && name !== '..' && !stored[p] && FS.isFile(FS.stat(p).mode)) FS.unlink(p);
            });
          } catch (e) {}
          changed.sort();  // the folder before its files
          var next = function() {
            if (!changed.length) {
              done();
              return;
            }
            var key = changed.shift(), get = store.get(key);
            get.onsuccess = function() {
              try {
                if (get.result) IDBFS.storeLocalEntry(key, get.result, function() {});
              } catch (e) {}
              next();
            };
            get.onerror = function(e) {
              e.preventDefault();
              next();
            };
          };
          next();
        };
        cursor.onerror = function(e) {
          e.preventDefault();
          done();
        };
      });
    },

    // A replay watched has ended with this exit status.
    watchEnd: function(status) {
      // Left with a click: back to the game, which the page starts anew.
      if (status === 0) {
        location.reload();
        return;
      }
      // Refused before its first frame: the loading screen is still up.
      var loading = document.getElementById('loading');
      if (loading) loading.remove();
      if (SG.canvas) SG.canvas.style.display = 'none';
      var again = document.getElementById('again');
      if (again) again.textContent = 'Retour au jeu';
      SG.showMessage('ended', '');
    },

    // The file held for this start, written into the page's memory (never its
    // storage) under its own name, as much of it as the game reads: its
    // path in the game's working folder, or '' for a game.
    takeWatched: function() {
      var held = null;
      try {
        held = sessionStorage.getItem(SG.WATCH_KEY);
        sessionStorage.removeItem(SG.WATCH_KEY);
      } catch (e) {}
      if (!held) return '';
      var w;
      try {
        w = JSON.parse(held);
      } catch (e) {
        w = {name: '', size: 0, bytes: ''};
      }
      var name = Array.from(String(w.name || '').replace(/[^\p{L}\p{N} ._()+-]/gu, '_')).slice(0, 120).join('');
      if (!name || name === '.' || name === '..') name = 'replay.sgreplay';
      var text = '';
      try {
        text = atob(String(w.bytes || ''));
      } catch (e) {}
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < bytes.length; i++) bytes[i] = text.charCodeAt(i);
      FS.mkdirTree('/replay');
      FS.chdir('/replay');
      FS.writeFile(name, bytes);
      if (w.size > SG.REPLAY_LIMIT) FS.truncate(name, SG.REPLAY_LIMIT + 1);
      SG.watching = true;
      return name;
    },

    stop: function(s) {
      if (!s.source) return;
      try { s.source.stop(); } catch (e) {}
      s.source.disconnect();
      s.source = null;
    },
  },

  sg_web_open__deps: ['$SG'],
  sg_web_open: function() {
    SG.canvas = Module.canvas || document.getElementById('screen');
    SG.ctx = SG.canvas.getContext('2d', {alpha: false});
    SG.image = SG.ctx.createImageData(800, 600);
    var storeEntry = IDBFS.storeRemoteEntry;
    IDBFS.storeRemoteEntry = function(store, path, entry, callback) {
      if (/\/save\.dat$/i.test(path)) SG.keepScores();
      return storeEntry.call(IDBFS, store, path, entry, callback);
    };
    if (SG.installed()) SG.keepScores();
    window.addEventListener('appinstalled', SG.keepScores);
    SG.layout();
    window.addEventListener('resize', SG.layout);
    // Some browsers give the turned size only a moment after the turn.
    window.addEventListener('orientationchange', function() {
      SG.layout();
      setTimeout(SG.layout, 250);
    });
    document.addEventListener('fullscreenchange', SG.layout);
    document.addEventListener('webkitfullscreenchange', SG.layout);

    // Moves are followed over the whole page: off the canvas the pointer
    // stays on its edge. Clicks count on the canvas only, and, while the
    // game starts, on its place under the loading screen: made before the
    // first frame, they are the menu's, as a finger's taps are.
    document.addEventListener('mousemove', function(e) {
      if (SG.fromTouch(e)) return;
      var p = SG.toFrame(e.clientX, e.clientY);
      SG.moveTo(p[0], p[1]);
    });
    document.addEventListener('mousedown', function(e) {
      if (e.button !== 0 || SG.fromTouch(e)) return;
      if (SG.presented ? e.target !== SG.canvas : SG.onButton(e) || !SG.onCanvas(e.clientX, e.clientY)) return;
      var p = SG.toFrame(e.clientX, e.clientY);
      SG.moveTo(p[0], p[1]);
      SG.push(1, 0, 0);
      e.preventDefault();
    });
    SG.canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });

    // Fingers, on the whole page; the page's buttons keep their own taps.
    var finger = function(e) { return e.pointerType !== 'mouse' && !SG.onButton(e); };
    document.addEventListener('pointerdown', function(e) {
      if (!finger(e)) return;
      SG.lastTouchAt = performance.now();
      e.preventDefault();
      SG.touchDown(e);
    });
    document.addEventListener('pointermove', function(e) {
      if (!finger(e)) return;
      SG.lastTouchAt = performance.now();
      SG.touchMove(e);
    });
    document.addEventListener('pointerup', function(e) {
      if (!finger(e)) return;
      SG.lastTouchAt = performance.now();
      SG.touchUp(e);
    });
    document.addEventListener('pointercancel', function(e) { delete SG.touches[e.pointerId]; });
    // Nor does the browser zoom, scroll or make a click of its own of them.
    var keep = function(e) { if (!SG.onButton(e)) e.preventDefault(); };
    document.addEventListener('touchstart', keep, {passive: false});
    document.addEventListener('touchmove', keep, {passive: false});
    document.addEventListener('gesturestart', keep);

    // Browsers keep audio asleep until the player does something: the
    // first click wakes it before the game hears of the click. A finger
    // counts once it is lifted.
    ['pointerdown', 'pointerup', 'touchend', 'keydown'].forEach(function(type) {
      window.addEventListener(type, SG.wakeAudio, true);
    });
    window.addEventListener('keydown', function(e) {
      if (e.altKey && e.key === 'Enter' && !e.repeat) {
        e.preventDefault();
        SG.toggleFullScreen();
      }
    });
    // The other way to full screen: a double click on the black margin.
    document.addEventListener('dblclick', function(e) {
      if (e.target !== SG.canvas && e.target.tagName !== 'BUTTON' && !SG.fromTouch(e)) SG.toggleFullScreen();
    });
    document.addEventListener('visibilitychange', function() {
      if (document.visibilityState === 'hidden') {
        if (SG.hiddenSince < 0) SG.hiddenSince = performance.now();
      } else if (SG.hiddenSince >= 0) {
        SG.hiddenTotal += performance.now() - SG.hiddenSince;
        SG.hiddenSince = -1;
      }
    });
    if (document.visibilityState === 'hidden') SG.hiddenSince = performance.now();
    document.getElementById('again') && document.getElementById('again').addEventListener('click', function() {
      location.reload();
    });
  },

  sg_web_mount__deps: ['$SG'],
  sg_web_mount: function(folder, assets) {
    // Everything happens inside the wait: when the game resumes, the browser
    // calls this function again, and it must then do nothing.
    Asyncify.handleSleep(function(wakeUp) {
      var dir = UTF8ToString(folder), from = UTF8ToString(assets);
      SG.folder = dir;
      FS.mkdirTree(dir);
      FS.mount(IDBFS, {}, dir);
      var localSet = IDBFS.getLocalSet;
      IDBFS.getLocalSet = function(mount, callback) {
        localSet(mount, function(err, set) {
          if (set) {
            for (var path in set.entries) {
              if (!SG.keeps(path)) delete set.entries[path];
            }
          }
          callback(err, set);
        });
      };
      FS.syncfs(true, function(err) {
        // Storage the browser refuses: the game starts without best scores.
        if (err) console.warn('Shooting Gallery: no stored best scores (' + err + ')');
        FS.readdir(from).forEach(function(name) {
          if (name === '.' || name === '..') return;
          FS.writeFile(dir + '/' + name, FS.readFile(from + '/' + name));
          FS.unlink(from + '/' + name);
        });
        wakeUp();
      });
    });
  },

  sg_web_lock_folder__deps: ['$SG'],
  sg_web_lock_folder: function(path, waitMs) {
    // Inside the wait, which runs once: on resuming, this is called again.
    return Asyncify.handleSleep(function(wakeUp) { SG.lockFolder(UTF8ToString(path), waitMs, wakeUp); });
  },

  sg_web_unlock_folder__deps: ['$SG'],
  sg_web_unlock_folder: function(id) { SG.unlock(id); },

  sg_web_now__deps: ['$SG'],
  sg_web_now: function() { return SG.now(); },

  sg_web_seconds_of_day__deps: ['$SG'],
  sg_web_seconds_of_day: function() { return SG.secondsOfDay(); },

  sg_web_local_time__deps: ['$SG'],
  sg_web_local_time: function(fields) {
    var v = SG.localTime();
    for (var i = 0; i < 8; i++) HEAP32[(fields >> 2) + i] = v[i];
  },

  sg_web_sleep_until__deps: ['$SG'],
  sg_web_sleep_until: function(tick) { SG.waitUntil(tick); },

  sg_web_present__deps: ['$SG'],
  sg_web_present: function(pixels, top, bottom, screen) {
    // All inside the wait, which runs once: on resuming, this is called again.
    Asyncify.handleSleep(function(wakeUp) {
      if (bottom > top) {
        SG.image.data.set(HEAPU8.subarray(pixels + top * 3200, pixels + bottom * 3200), top * 3200);
        SG.ctx.putImageData(SG.image, 0, 0, 0, top, 800, bottom - top);
      }
      // The first frame takes the loading screen's place, shown in the same paint.
      if (!SG.presented) {
        SG.presented = true;
        var loading = document.getElementById('loading');
        if (loading) loading.remove();
        SG.canvas.style.visibility = 'visible';
      }
      // The page may offer what would spoil a round on the menu only.
      SG.scope = screen === 2;
      if (SG.onMenu !== (screen === 1)) {
        SG.onMenu = screen === 1;
        if (Module.sgOnMenu) Module.sgOnMenu(SG.onMenu);
        SG.offerLog();
      }
      SG.offerReplays(screen);
      SG.pace(wakeUp);
    });
  },

  sg_web_take_event__deps: ['$SG'],
  sg_web_take_event: function(xy) {
    var q = SG.takeEvent();
    if (!q) return -1;
    HEAPF32[xy >> 2] = q[1];
    HEAPF32[(xy >> 2) + 1] = q[2];
    return q[0];
  },

  sg_web_cursor__deps: ['$SG'],
  sg_web_cursor: function(show) { if (SG.canvas) SG.canvas.style.cursor = show ? 'default' : 'none'; },

  sg_web_error__deps: ['$SG'],
  sg_web_error: function(text) { SG.showMessage('error', SG.named(UTF8ToString(text))); },

  sg_web_watch_file__deps: ['$SG'],
  sg_web_watch_file: function(path, size) {
    var name = SG.takeWatched();
    if (!name) return 0;
    stringToUTF8(name, path, size);
    return 1;
  },

  sg_web_watch_end__deps: ['$SG'],
  sg_web_watch_end: function(status) { SG.watchEnd(status); },

  sg_web_end__deps: ['$SG'],
  sg_web_end: function(status) { SG.end(status); },

  // ---- sound --------------------------------------------------------------------

  sg_web_sound_open__deps: ['$SG'],
  sg_web_sound_open: function() {
    // The sounds are made without the audio, which comes at the player's first gesture (wakeAudio).
    return (window.AudioContext || window.webkitAudioContext) && typeof AudioBuffer === 'function' ? 1 : 0;
  },

  sg_web_sound_create__deps: ['$SG'],
  sg_web_sound_create: function(pcm, bytes, channels, rate, bits, durationMs, name) {
    var make = function() { return SG.makeSound(pcm, bytes, channels, rate, bits, durationMs, name); };
    if (SG.presented) return make();
    // Before the first frame each sound is made in a task of its own, so
    // that start-up is no one long task.
    return Asyncify.handleSleep(function(wakeUp) { SG.nextTask(function() { wakeUp(make()); }); });
  },

  sg_web_yield__deps: ['$SG'],
  sg_web_yield: function() {
    // All inside the wait, which runs once: on resuming, this is called again.
    Asyncify.handleSleep(function(wakeUp) { SG.nextTask(wakeUp); });
  },

  sg_web_sound_status__deps: ['$SG'],
  sg_web_sound_status: function(id) {
    var s = SG.sounds[id];
    if (!s || s.start < 0) return 0;
    if (s.loop) return 5;
    // Timed on the game's clock, so that audio the browser keeps asleep
    // never holds the sound pool up.
    return SG.now() < s.start + s.durationMs ? 1 : 0;
  },

  sg_web_sound_play__deps: ['$SG'],
  sg_web_sound_play: function(id, flags) { SG.play(id, flags); },

  sg_web_sound_volume__deps: ['$SG'],
  sg_web_sound_volume: function(id, volume) {
    var s = SG.sounds[id];
    if (!s) return;
    s.volume = volume;
    SG.gains(s);
  },

  sg_web_sound_pan__deps: ['$SG'],
  sg_web_sound_pan: function(id, pan) {
    var s = SG.sounds[id];
    if (!s) return;
    s.pan = pan;
    SG.gains(s);
  },

  sg_web_sound_free__deps: ['$SG'],
  sg_web_sound_free: function(id) {
    var s = SG.sounds[id];
    if (!s) return;
    SG.stop(s);
    if (s.left) s.merge.disconnect();
    SG.sounds[id] = null;
    SG.freeIds.push(id);
  },
});
