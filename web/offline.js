// Makes the page playable with no network. Once the game's program (zirks.wasm) has arrived,
// the site's worker (sw.js) is registered; the browser then keeps the site, and
// looks for a new version of it at each visit. A new version the worker has put away takes
// over as soon as this page holds everything it needs, so the next visit starts it.
'use strict';
(function () {
  // No worker outside a secure context (https, or this machine), nor in some private windows:
  // the page plays as before, only not offline.
  if (!('serviceWorker' in navigator) || typeof PerformanceObserver !== 'function') return;

  function takeOver(worker) {
    if (!worker) return;
    if (worker.state === 'installed') {
      worker.postMessage('take-over');
      return;
    }
    worker.addEventListener('statechange', function () {
      if (worker.state === 'installed') worker.postMessage('take-over');
    });
  }

  // A page the worker already served sees a new version take over while it is open: it
  // says so, and offers to load it (the game being played asks before it is left).
  var served = Boolean(navigator.serviceWorker.controller);
  navigator.serviceWorker.addEventListener('controllerchange', function () {
    var notice = document.getElementById('update');
    if (served && notice) notice.hidden = false;
    served = true;
  });
  var reload = document.getElementById('update-reload');
  if (reload) reload.addEventListener('click', function () { window.location.reload(); });

  function register() {
    navigator.serviceWorker.register('sw.js').then(function (registration) {
      takeOver(registration.waiting);
      takeOver(registration.installing);
      registration.addEventListener('updatefound', function () { takeOver(registration.installing); });
    }, function () {});
  }

  var arrived = new PerformanceObserver(function (list) {
    var program = list.getEntries().some(function (entry) { return /\/zirks\.wasm$/.test(entry.name); });
    if (!program) return;
    arrived.disconnect();
    register();
  });
  arrived.observe({ type: 'resource', buffered: true });
})();
