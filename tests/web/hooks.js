// Put into the page by the browser tests and the benchmark before any of
// its own scripts: the page players get keeps its host to itself (its script
// runs inside a function of its own), and this hands it to them as
// Module.sg (its files as Module.sg.FS), with what they read of it kept beside: sg.frameTimes and
// sg.frameLags (when each frame was shown, and how long after it was handed
// over), sg.plays (every sound played) and window.sgExitStatus. Others that
// need the host (scripted.js) add a function to window.sgHooks.
(function() {
  'use strict';
  // The page's loader runs the script it checked as this text ends it; the
  // one-file page holds the same (harness.js's exposedPage puts it in there).
  var END = '\n})(Module);\n';
  var text = Object.getOwnPropertyDescriptor(HTMLScriptElement.prototype, 'text');
  Object.defineProperty(HTMLScriptElement.prototype, 'text', {configurable: true, enumerable: text.enumerable,
    get: function() { return text.get.call(this); },
    set: function(v) {
      var s = String(v);
      if (s.endsWith(END)) s = s.slice(0, -END.length) + '\nSG.FS = FS;\nModule.sg = SG;' + END;
      text.set.call(this, s);
    }});

  window.sgHooks = [];
  function install(sg) {
    sg.frameTimes = [];
    sg.frameLags = [];
    var pace = sg.pace;
    sg.pace = function(wakeUp) {
      var calledAt = performance.now(), at = calledAt;
      // Asked first, it runs in the same frame as the host's own, with its time.
      requestAnimationFrame(function(t) { at = t; });
      pace.call(sg, function() {
        sg.frameTimes.push(at);
        sg.frameLags.push(at - calledAt);
        wakeUp();
      });
    };
    sg.plays = [];
    var play = sg.play;
    sg.play = function(id, flags) {
      var s = sg.sounds[id];
      var heard = play.call(sg, id, flags);
      if (s) sg.plays.push({file: s.name, volume: s.volume, pan: s.pan, flags: flags, at: s.start, heard: heard});
      return heard;
    };
    ['end', 'watchEnd'].forEach(function(name) {
      var end = sg[name];
      sg[name] = function(status) {
        window.sgExitStatus = status;
        end.call(sg, status);
      };
    });
  }

  // The page's Module object, and the host it is given (Module.sg), are
  // caught as they are set. Hidden from enumeration, so that the page's own
  // copies of Module's fields leave it alone.
  var module, host;
  var caught = new WeakSet();
  Object.defineProperty(window, 'Module', {configurable: true, enumerable: true, get: function() { return module; },
    set: function(m) {
      module = m;
      if (!m || typeof m !== 'object' || caught.has(m)) return;
      caught.add(m);
      Object.defineProperty(m, 'sg', {configurable: true, enumerable: false, get: function() { return host; },
        set: function(sg) {
          host = sg;
          if (!sg) return;
          install(sg);
          window.sgHooks.forEach(function(f) { f(sg); });
        }});
    }});
})();
