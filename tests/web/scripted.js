// Put into the page by the browser tests after hooks.js, before any of the
// page's own scripts, with window.sgScript set: the page's input then comes from the script, on
// a virtual clock that a frame moves on by 16 ms, and the frames the script
// names are kept (Module.sg.snaps), to be set beside the headless host's for
// the same script. The host's clock, waits, pacing and input are replaced
// as the page sets them up, before the game first reads any of them.
(function() {
  'use strict';
  var virtualNow = 1000000;  // where the headless host's clock starts too

  var events = [], snaps = [];
  String(window.sgScript).split('\n').forEach(function(line) {
    var w = line.trim().split(/\s+/);
    var at = Number(w[1]);
    if (w[0] === 'move') events.push({at: at, kind: 0, x: Number(w[2]), y: Number(w[3])});
    else if (w[0] === 'click') events.push({at: at, kind: 1, x: 0, y: 0});
    else if (w[0] === 'snap') snaps.push({at: at, name: w[2]});
  });
  var order = function(a, b) { return a.at - b.at; };  // a stable sort: same-time events keep their order
  events.sort(order);
  snaps.sort(order);
  var next = 0;

  // Lets the browser run between two frames, without a timer's delay.
  var channel = new MessageChannel(), pending = null;
  channel.port1.onmessage = function() {
    var w = pending;
    pending = null;
    if (w) w();
  };

  function install(sg) {
    sg.script = {events: events, snaps: snaps};
    sg.snaps = {};
    sg.now = function() { return virtualNow; };
    sg.secondsOfDay = function() { return (43200 + virtualNow / 1000) % 86400; };
    // The headless host's calendar: 2027-01-03 12:00 at +01:00 when its clock starts.
    sg.localTime = function() {
      var d = new Date(Date.UTC(2027, 0, 3, 12) + virtualNow - 1000000);
      return [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(),
              d.getUTCSeconds(), d.getUTCMilliseconds(), 60];
    };
    sg.waitUntil = function(tick) { if (tick > virtualNow) virtualNow = tick; };
    sg.pace = function(wakeUp) {
      while (snaps.length && snaps[0].at <= virtualNow) sg.snaps[snaps.shift().name] = sg.ctx.getImageData(0, 0, 800, 600).data;
      virtualNow += 16;
      pending = wakeUp;
      channel.port2.postMessage(0);
    };
    sg.takeEvent = function() {
      var e = events[next];
      if (!e || e.at > virtualNow) return null;
      next++;
      return [e.kind, e.x, e.y];
    };
  }

  window.sgHooks.push(install);
})();
