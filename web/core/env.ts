import { pageServiceUrl } from "./config";

// The page runtime the core touches: storage, fetch, clock, random source, timers, page events,
// network/visibility notices, reload and the desktop shell's bridge. Everything goes through `env`
// so tests can swap pieces (a storage that throws on quota, a fake clock, a fake shell) without
// patching globals.
//
// Views may use: firePageEvent, onPageEvent (in-page `zorv:*` events).

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export type BridgeHandler<T = unknown> = (event: { payload: T }) => void;

/** The event bridge the desktop shell puts into its pages. */
export interface ShellBridge {
  emit(name: string, payload: unknown): Promise<void>;
  listen(name: string, handler: BridgeHandler<any>): Promise<() => void>;
}

export interface Runtime {
  storage(): KeyValueStore;
  fetch(input: string, init?: RequestInit): Promise<Response>;
  now(): number;
  random(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  /** Runs `fn` once the page has drawn its next frame. */
  afterNextFrame(fn: () => void): void;
  /** Target of in-page events (the window in a page). */
  events(): EventTarget;
  onOnline(fn: () => void): () => void;
  onVisible(fn: () => void): () => void;
  /** Whether the page is in view now (a hidden window's page is not). */
  isVisible(): boolean;
  reload(): void;
  userAgent(): string;
  /** The service base URL (config.ts resolves the page's setting). */
  serviceUrl(): string;
  /** The shell's bridge; none outside the desktop shell. */
  bridge(): ShellBridge | undefined;
}

const memoryStore = (): KeyValueStore => {
  const map = new Map<string, string>();
  return {
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, String(v)),
    removeItem: (k) => void map.delete(k),
  };
};

let fallbackStore: KeyValueStore | undefined;
let fallbackEvents: EventTarget | undefined;

const FRAME_WAIT_LIMIT_MS = 1000;

// Globals are looked up at call time so fake timers installed after import still apply.
const browserRuntime: Runtime = {
  storage() {
    try {
      if (typeof localStorage !== "undefined") return localStorage;
    } catch {
      // Access to localStorage itself can throw (storage disabled); fall through.
    }
    return (fallbackStore ??= memoryStore());
  },
  fetch: (input, init) => globalThis.fetch(input, init),
  now: () => Date.now(),
  random: () => Math.random(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
  afterNextFrame(fn) {
    // A hidden page draws no frames, so it waits for none; a visible one may be hidden before its
    // frame comes, hence the second way in.
    if (typeof requestAnimationFrame !== "function" || typeof document === "undefined" || document.visibilityState === "hidden") {
      globalThis.setTimeout(fn, 0);
      return;
    }
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      fn();
    };
    // A task queued from the frame callback runs once that frame has been handed to the screen.
    requestAnimationFrame(() => globalThis.setTimeout(once, 0));
    globalThis.setTimeout(once, FRAME_WAIT_LIMIT_MS);
  },
  events() {
    if (typeof window !== "undefined") return window;
    return (fallbackEvents ??= new EventTarget());
  },
  onOnline(fn) {
    if (typeof window === "undefined") return () => {};
    window.addEventListener("online", fn);
    return () => window.removeEventListener("online", fn);
  },
  onVisible(fn) {
    if (typeof document === "undefined") return () => {};
    const handler = () => {
      if (document.visibilityState === "visible") fn();
    };
    document.addEventListener("visibilitychange", handler);
    return () => document.removeEventListener("visibilitychange", handler);
  },
  isVisible: () => typeof document === "undefined" || document.visibilityState !== "hidden",
  reload: () => location.reload(),
  userAgent: () => (typeof navigator !== "undefined" ? navigator.userAgent : ""),
  serviceUrl: () => pageServiceUrl(),
  bridge: () => (typeof window !== "undefined" ? window.__ZORV_BRIDGE__ : undefined),
};

export const env: Runtime = { ...browserRuntime };

/** Replaces parts of the runtime (tests). */
export function setRuntime(parts: Partial<Runtime>): void {
  Object.assign(env, parts);
}

/** Restores the page's own runtime (tests). */
export function resetRuntime(): void {
  Object.assign(env, browserRuntime);
}

/** ISO 8601 UTC text with milliseconds and Z, from the runtime clock. */
export function nowIso(): string {
  return new Date(env.now()).toISOString();
}

export function firePageEvent(name: string, detail?: unknown): void {
  const event = detail === undefined ? new Event(name) : new CustomEvent(name, { detail });
  env.events().dispatchEvent(event);
}

export function onPageEvent<T = unknown>(name: string, handler: (detail: T) => void): () => void {
  const listener = (e: Event) => handler((e as CustomEvent<T>).detail);
  const target = env.events();
  target.addEventListener(name, listener);
  return () => target.removeEventListener(name, listener);
}

/** Reads a key; a store that throws counts as missing. */
export function readKey(key: string): string | null {
  try {
    return env.storage().getItem(key);
  } catch {
    return null;
  }
}

/** Writes a key; yields false when the store refused it. */
export function writeKey(key: string, value: string): boolean {
  try {
    env.storage().setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    env.storage().removeItem(key);
  } catch {
    // A store that refuses a removal has nothing more we could do.
  }
}

/** Random characters from 0-9a-z: those after the "0." of a random fraction in base 36 (up to eight). */
export function randomSuffix(): string {
  return env.random().toString(36).slice(2, 10);
}
