// The service worker of the browser version. It keeps the files of exactly one build: a new build
// is fetched whole into a cache of its own before it may take over, and the old cache goes only
// once it has. Built into /sw.js by appPlugin.ts, which writes the build's facts in.
import { BUILD_META, SHELL_PATH, type BuildFacts } from "./buildNames";
import { cacheName, routeFor, SKIP_WAITING, staleCaches } from "./workerRoutes";

declare const __MIRELLE_BUILD_FACTS__: BuildFacts;

// The worker's global scope, as far as this file uses it (the page's type library has no worker
// types, and both cannot be loaded in one program).
interface ExtendableEvent extends Event {
  waitUntil(p: Promise<unknown>): void;
}
interface FetchEvent extends ExtendableEvent {
  request: Request;
  respondWith(r: Promise<Response>): void;
}
interface MessageEventLike extends ExtendableEvent {
  data: unknown;
}
interface WorkerScope {
  location: Location;
  registration: { active: unknown };
  clients: { claim(): Promise<void> };
  skipWaiting(): Promise<void>;
  addEventListener(type: "install" | "activate", fn: (e: ExtendableEvent) => void): void;
  addEventListener(type: "fetch", fn: (e: FetchEvent) => void): void;
  addEventListener(type: "message", fn: (e: MessageEventLike) => void): void;
}

const scope = self as unknown as WorkerScope;
const build = __MIRELLE_BUILD_FACTS__;
const CACHE = cacheName(build.version);
const files = new Set([...build.precache, ...build.onDemand]);

async function fetchOwn(path: string): Promise<Response> {
  const res = await fetch(path, { cache: "reload", credentials: "same-origin" });
  if (!res.ok) throw new Error(`${path}: HTTP ${res.status}`);
  return res;
}

async function install(): Promise<void> {
  const cache = await caches.open(CACHE);
  const fetched = await Promise.all(build.precache.map(async (p) => [p, await fetchOwn(p)] as const));
  // Hashed files of another build would simply be missing; the shell has one name for every build,
  // so it has to say which build it belongs to.
  const shell = fetched.find(([p]) => p === SHELL_PATH);
  if (shell) {
    const html = await shell[1].clone().text();
    if (!html.includes(`name="${BUILD_META}" content="${build.version}"`))
      throw new Error("the service now serves another build; this one is not taken");
  }
  await Promise.all(fetched.map(([p, res]) => cache.put(p, res)));
}

scope.addEventListener("install", (e) => {
  // The first worker of a page takes over at once; a later build waits until the user reloads.
  e.waitUntil(install().then(() => (scope.registration.active ? undefined : scope.skipWaiting())));
});

scope.addEventListener("activate", (e) => {
  e.waitUntil(
    (async () => {
      for (const name of staleCaches(await caches.keys(), build.version)) await caches.delete(name);
      await scope.clients.claim();
    })(),
  );
});

scope.addEventListener("message", (e) => {
  if (e.data === SKIP_WAITING) e.waitUntil(scope.skipWaiting());
});

async function fromBuild(path: string, request: Request): Promise<Response> {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(path);
  if (hit) return hit;
  const res = await fetch(request);
  if (res.ok && res.type === "basic") await cache.put(path, res.clone());
  return res;
}

scope.addEventListener("fetch", (e) => {
  const req = e.request;
  const route = routeFor({ method: req.method, url: req.url, mode: req.mode }, scope.location.origin, files);
  if (route.kind === "network") return;
  if (route.kind === "shell") {
    e.respondWith(
      caches
        .open(CACHE)
        .then((cache) => cache.match(route.path))
        .then((hit) => hit ?? fetch(req)),
    );
    return;
  }
  e.respondWith(fromBuild(route.path, req));
});
