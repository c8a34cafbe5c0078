// How the service worker answers one request. Only the files of its own build come from its
// cache; the service's answers (everything under /api/) always go to the network, so the page's
// own cache and Outbox stay the one place offline data comes from.
import { SHELL_PATH } from "./buildNames";

export type Route =
  /** Not the worker's business: the browser fetches it as if there were no worker. */
  | { kind: "network" }
  /** A file of this build, from the cache (fetched and kept on a miss). */
  | { kind: "build-file"; path: string }
  /** A page address: the page shell of this build. */
  | { kind: "shell"; path: string };

export interface RequestFacts {
  method: string;
  url: string;
  mode: string;
}

export function routeFor(req: RequestFacts, scopeOrigin: string, files: ReadonlySet<string>): Route {
  if (req.method !== "GET") return { kind: "network" };
  const url = new URL(req.url);
  if (url.origin !== scopeOrigin) return { kind: "network" };
  const p = url.pathname;
  if (p === "/api" || p.startsWith("/api/")) return { kind: "network" };
  if (files.has(p)) return p === SHELL_PATH && req.mode === "navigate" ? { kind: "shell", path: SHELL_PATH } : { kind: "build-file", path: p };
  // The page routes inside itself (and the share address is one of its routes): any other page
  // address gets the shell. A file that is not of this build is not the worker's to answer.
  if (req.mode === "navigate" && !/\.[a-z0-9]+$/i.test(p)) return { kind: "shell", path: SHELL_PATH };
  return { kind: "network" };
}

export const CACHE_PREFIX = "mirelle-build-";
export const cacheName = (version: string) => CACHE_PREFIX + version;

/** Caches of other builds, to be dropped once this build has taken over. */
export function staleCaches(names: string[], version: string): string[] {
  return names.filter((n) => n.startsWith(CACHE_PREFIX) && n !== cacheName(version));
}

export const SKIP_WAITING = "mirelle:skip-waiting";
