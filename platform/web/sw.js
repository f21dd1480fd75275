// Keeps the page for use with no network: one build, by its version, and only
// the files this browser uses (the WebAssembly it can run, not both; the icon
// it shows, not the one an install asks for). Its files are fetched past the
// HTTP cache, which may hold an older build's under the same dates. A new
// build is a new worker (this file carries the version): it takes over at
// once and drops the old copy, so that the next load is the new build, and
// the page, told of the change, says so.
'use strict';
const version = 'BUILD_DIGEST';
const store = `skyloom-${version}`;
const vectors = (() => {
  try {
    // A function that returns a v128 constant: valid only where vectors are.
    return WebAssembly.validate(Uint8Array.of(0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123,
        3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11));
  } catch {
    return false;
  }
})();
const files = ['./', 'page.js', 'skyloom.js', vectors ? 'skyloom-wasm-simd.js' : 'skyloom-wasm.js',
  'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(store);
    await cache.addAll(files.map((file) => new Request(file, {cache: 'reload'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((name) => name.startsWith('skyloom-') && name !== store)
        .map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

// The page whatever its query or its link's flight; anything not kept comes from the
// network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(store);
    const kept = await cache.match(request, {ignoreSearch: true});
    if (kept) return kept;
    if (request.mode === 'navigate') {
      const page = await cache.match('./');
      if (page) return page;
    }
    return fetch(request);
  })());
});
