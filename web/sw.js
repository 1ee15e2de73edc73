// The site's worker: it keeps the site's own files in the browser, so that once the page has
// been loaded it starts with no network at all. Each build writes its version below (a hash
// of the site's files) and the list of those files, so a changed site gets a cache of its
// own; the version before it is removed once the new one takes over (see offline.js).
// Everything else the page may ask for (another site, the board's /v1/ on this origin) goes
// to the network as if there were no worker, and is never kept.
'use strict';

const CacheName = 'zirks-@SITE_VERSION@';
const SiteFiles = '@SITE_FILES@'.split(' ');
// The site's caches, this version's and older ones; any other cache of this origin is left be.
const SiteCache = /^zirks-[0-9a-f]{16}$/;

// The worker's scope is the site's folder; the folder itself is its index.html.
const Scope = self.registration.scope;
const Kept = new Map(SiteFiles.map((name) => [new URL(name, Scope).href, name]));
Kept.set(Scope, 'index.html');

function keyOf(name) {
  return new URL(name, Scope).href;
}

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache, so the new cache holds this build's files and no older copy.
  event.waitUntil(
    caches
      .open(CacheName)
      .then((cache) => cache.addAll(SiteFiles.map((name) => new Request(keyOf(name), { cache: 'reload' })))),
  );
});

// The page says when a new version may take over: once its own program has arrived, so a
// page being loaded never gets half its files from one version and half from the other.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names.filter((name) => SiteCache.test(name) && name !== CacheName).map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  // The page's options (?level, ?clock, ?demo) ask for the same file.
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  const name = Kept.get(url.href);
  if (name === undefined) return;
  // A cache the browser has emptied (to free room) leaves the network to answer.
  event.respondWith(
    caches.match(keyOf(name), { cacheName: CacheName }).then((kept) => kept || fetch(request)),
  );
});
