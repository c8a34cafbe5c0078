// Test helpers for the core: a key/value store with a quota, a scripted service behind fetch,
// and a reset of every piece of in-memory state. Used only by *.test.ts files.

import { resetCaptchaConfig } from "./api";
import { resetArchive } from "./archive";
import { resetClipboardCapture } from "./clipboardCapture";
import { env, resetRuntime, setRuntime, type KeyValueStore } from "./env";
import { resetOutbox } from "./outbox";
import { resetSearch } from "./pinyin";
import { resetPoller } from "./poller";
import { resetPreferences } from "./preferences";
import { resetReminders } from "./reminders";
import { resetWeeklyGift } from "./weeklyGift";
import { resetKeepUp } from "./keepUp";
import { emptyCollections } from "./collections";
import { resetNotifications } from "./notifications";
import type { Fragment } from "./recordTypes";
import { resetSync } from "./sync";

export interface QuotaStore extends KeyValueStore {
  map: Map<string, string>;
  /** Characters allowed over all keys and values; Infinity for none. */
  quota: number;
}

/** Like the browser's store: a write that would pass the quota throws and changes nothing. */
export function quotaStore(quota = Infinity): QuotaStore {
  const map = new Map<string, string>();
  const used = () => [...map].reduce((n, [k, v]) => n + k.length + v.length, 0);
  const store: QuotaStore = {
    map,
    quota,
    getItem: (k) => map.get(k) ?? null,
    setItem(k, v) {
      const next = used() - (map.has(k) ? k.length + map.get(k)!.length : 0) + k.length + String(v).length;
      if (next > store.quota) throw new DOMException("quota exceeded", "QuotaExceededError");
      map.set(k, String(v));
    },
    removeItem: (k) => void map.delete(k),
  };
  return store;
}

export interface FakeRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: any;
}

export type FakeAnswer = { status?: number; body?: unknown; raw?: string } | Error;
export type FakeRoute = (req: FakeRequest) => FakeAnswer | Promise<FakeAnswer>;

/** A fetch that answers from `route`; an Error answer is thrown like a refused connection. */
export function scriptedFetch(route: FakeRoute) {
  const calls: FakeRequest[] = [];
  const fetch = async (input: string, init: RequestInit = {}): Promise<Response> => {
    const url = new URL(input);
    const req: FakeRequest = {
      method: init.method ?? "GET",
      path: url.pathname + url.search,
      headers: { ...(init.headers as Record<string, string>) },
      body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
    };
    calls.push(req);
    const answer = await route(req);
    if (answer instanceof Error) throw answer;
    const text = answer.raw ?? JSON.stringify(answer.body ?? {});
    return new Response(text, { status: answer.status ?? 200, headers: { "content-type": "application/json" } });
  };
  return { fetch, calls };
}

/** Fresh core state over a fresh store; yields the store. */
export function freshCore(parts: Parameters<typeof setRuntime>[0] = {}): QuotaStore {
  resetOutbox();
  resetSearch();
  resetPoller();
  resetKeepUp();
  resetSync();
  emptyCollections();
  resetNotifications();
  resetCaptchaConfig();
  resetArchive();
  resetPreferences();
  resetReminders();
  resetWeeklyGift();
  resetClipboardCapture();
  // A fake shell bridge, like the shell's own in a page, outlives a fresh core: a test takes it away.
  const bridge = env.bridge;
  resetRuntime();
  const store = quotaStore();
  setRuntime({ storage: () => store, serviceUrl: () => "http://svc.test", reload: () => {}, bridge, ...parts });
  return store;
}

let seq = 0;

/** A service fragment with every required field. */
export function fragment(over: Partial<Fragment> = {}): Fragment {
  seq++;
  return {
    id: `f${seq}`,
    content: `note ${seq}`,
    contentHash: `hash${seq}`,
    mediaType: "text",
    capturedAt: new Date(Date.UTC(2026, 10, 1, 8, 0, seq)).toISOString(),
    ingestedAt: new Date(Date.UTC(2026, 10, 1, 8, 0, seq)).toISOString(),
    channel: "hotkey",
    isTruncated: false,
    state: "ready",
    tags: [],
    entityRefs: [],
    processLocation: "cloud",
    aiGenerated: false,
    ...over,
  };
}
