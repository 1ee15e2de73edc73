// Keeps the site's files so that, once loaded, the page starts with no network. Each
// version of the site has a cache of its own, named after a digest of its files: a new
// version is fetched whole when the browser finds this file changed, takes over at once,
// and the caches of older versions go.
'use strict';
var Cache = 'zirks-@ZIRKS_SITE_DIGEST@';
var Files = ['./', 'index.html', 'zirks.js', 'zirks.wasm', 'icon.png', 'icon-192.png',
             'icon-512.png', 'manifest.json'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(Cache).then(function (cache) {
    return cache.addAll(Files.map(function (file) { return new Request(file, { cache: 'no-store' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('zirks-') === 0 && name !== Cache;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

// The kept file when there is one (the address's parameters are the page's own), else
// the network's.
self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(Cache).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (kept) {
      return kept || fetch(event.request);
    });
  }));
});
