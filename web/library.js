// The page's side of the web host: waiting, painting, the clock and the end panel. The
// page (index.html) supplies Module.zirksPage before the program starts.

mergeInto(LibraryManager.library, {
  // Suspends the game until a key wakes it or `ms` milliseconds have passed: the browser
  // is free in between, no timer runs but this one.
  zirks_wait__deps: ['$Asyncify'],
  zirks_wait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var done = false;
      var timer = 0;
      var finish = function () {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (Module.zirksWaker === finish) Module.zirksWaker = null;
        wakeUp();
      };
      timer = setTimeout(finish, ms);
      Module.zirksWaker = finish;
    });
  },

  // Called from inside the key handler, which runs in the program: the game resumes once
  // that handler has returned.
  zirks_wake: function () {
    var waker = Module.zirksWaker;
    if (waker) {
      Module.zirksWaker = null;
      Promise.resolve().then(waker);
    }
  },

  // A view of the pixels stays valid until the program's memory grows (a new buffer).
  zirks_paint: function (rgba, x, y, width, height) {
    if (!Module.zirksPixels || Module.zirksPixels.data.byteOffset !== rgba ||
        Module.zirksPixels.data.buffer !== HEAPU8.buffer) {
      Module.zirksPixels =
        new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
    }
    Module.zirksPage.paint(Module.zirksPixels, x, y, width, height);
  },

  zirks_local_ms_since_midnight: function () {
    var now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 1000 +
      now.getMilliseconds();
  },

  zirks_end__deps: ['$Asyncify'],
  zirks_end: function (endName, score, level, demo) {
    var name = UTF8ToString(endName);
    return Asyncify.handleSleep(function (wakeUp) {
      // `watch`: the visitor opened a recording to watch rather than play again.
      Module.zirksPage.showEnd(name, score, level, demo !== 0, function (watch) {
        Promise.resolve().then(function () { wakeUp(watch ? 1 : 0); });
      });
    });
  },

  zirks_show_pause: function (paused) {
    Module.zirksPage.showPause(paused !== 0);
  },

  // Shows the start panel with `level` chosen (0: the one kept from the last visit) and
  // suspends until the visitor starts; gives the starting level.
  zirks_begin__deps: ['$Asyncify'],
  zirks_begin: function (level) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.zirksPage.showStart(level, function (chosen) {
        Promise.resolve().then(function () { wakeUp(chosen); });
      });
    });
  },

  // The next game's time of day and level when it is played for a score board; -1 for
  // an ordinary game.
  zirks_board_clock: function () { return Module.zirksPage.boardClock(); },
  zirks_board_level: function () { return Module.zirksPage.boardLevel(); },

  // The recording the visitor opened, copied into the program's memory for it to free.
  zirks_watch_bytes__deps: ['malloc'],
  zirks_watch_bytes: function () {
    var bytes = Module.zirksPage.watchBytes();
    var at = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, at);
    return at;
  },
  zirks_watch_size: function () { return Module.zirksPage.watchBytes().length; },
  zirks_show_watching: function (watching) { Module.zirksPage.showWatching(watching !== 0); },

  // Shows how the replay ended and suspends until the visitor is done (0) or opens
  // another recording (1).
  zirks_watched__deps: ['$Asyncify'],
  zirks_watched: function (endName, said, score, level) {
    var name = UTF8ToString(endName);
    var words = UTF8ToString(said);
    return Asyncify.handleSleep(function (wakeUp) {
      Module.zirksPage.showWatched(name, words, score, level, function (another) {
        Promise.resolve().then(function () { wakeUp(another ? 1 : 0); });
      });
    });
  },

  zirks_fail: function (message) {
    Module.zirksPage.fail(UTF8ToString(message));
  },
});
