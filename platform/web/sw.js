// Keeps the page for use with no network: the first visit stores the site,
// and later loads take it from the store whatever the query or the link's
// flight. A new build is a new store (its name carries the build's digest);
// the old one is dropped once the new one is in place.
'use strict';
const store = 'skyloom-BUILD_DIGEST';
const files = ['./', 'index.html', 'page.js', 'skyloom.js', 'skyloom-wasm.js', 'skyloom-wasm-simd.js',
  'manifest.webmanifest',
  'icon.svg', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(store).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('skyloom-') && name !== store)
          .map((name) => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(store).then(async (cache) => {
    const kept = await cache.match(request, {ignoreSearch: true});
    if (kept) return kept;
    if (request.mode === 'navigate') {
      const page = await cache.match('index.html');
      if (page) return page;
    }
    return fetch(request);
  }));
});
