// The capture Outbox: queue first, show at once, submit one at a time, oldest first.
//
// Views may use: enqueueCapture (quick inputs, capture sheet, the Main page root's `zorv:capture`
// handler), retryRejected (Stream retry button), localStatus (state label of a placeholder card),
// unsavedOutboxItems (captures the store refused, kept only in this page's memory); for the Outbox
// view: outboxOverview, subscribeOutbox / outboxVersion, drainOutbox, resubmitItem, removeOutboxItem,
// restoreOutboxItem.
// Only the Main page runs the Outbox; its boot calls installMainListeners once.

import { submitCapture } from "./api";
import { listenBridge, hasBridge } from "./bridge";
import { getAccountLabel, getToken } from "./credentials";
import { env, nowIso, onPageEvent, randomSuffix, readKey, writeKey } from "./env";
import { pollTick, startPoller } from "./poller";
import {
  HYDRATED_EVENT, PLACEHOLDER_PREFIX, fragments, isPlaceholder, notifyFragments, setUnsavedCounter, type Fragment,
} from "./records";

export interface OutboxItem {
  clientId: string;
  content: string;
  capturedAt: string;
  email: string;
  tries: number;
  lastError?: string;
  rejected?: string;
  /** How the line arrived when not typed ("share" from another app); absent means "hotkey". */
  channel?: string;
  /** The application the line was copied in (clipboard captures). */
  sourceApp?: string;
}

export const OUTBOX_KEY = "zorv.outbox";
export const DRAIN_INTERVAL_MS = 60000;
export const CAPTURED_BRIDGE_EVENT = "zorv:captured";

export function newClientId(): string {
  return "c" + env.now().toString(36) + randomSuffix();
}

export function placeholderFor(item: OutboxItem): Fragment {
  return {
    id: PLACEHOLDER_PREFIX + item.clientId,
    clientId: item.clientId,
    content: item.content,
    contentHash: "h-" + item.clientId,
    mediaType: "text",
    capturedAt: item.capturedAt,
    ingestedAt: item.capturedAt,
    channel: item.channel ?? "hotkey",
    ...(item.sourceApp ? { sourceApp: item.sourceApp } : {}),
    isTruncated: false,
    state: "processing",
    tags: [],
    entityRefs: [],
    aiGenerated: false,
    processLocation: "cloud",
  };
}

// Storage.
//
// When the store refuses a write (quota), the list as it should be is kept here and read instead
// of the store, and every later write tries to store it again; a capture is never only a
// placeholder that the next reconciliation would throw away.
let memoryOutbox: OutboxItem[] | null = null;

function parseOutbox(text: string | null): OutboxItem[] {
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(
    (v): v is OutboxItem =>
      !!v && typeof v === "object" && typeof v.clientId === "string" && typeof v.content === "string",
  );
}

export function readOutbox(): OutboxItem[] {
  if (memoryOutbox) return memoryOutbox.map((item) => ({ ...item }));
  return parseOutbox(readKey(OUTBOX_KEY));
}

// Every change of the Outbox (a write, a submission starting or ending) moves this counter.
let version = 0;
const outboxListeners = new Set<() => void>();

function outboxChanged(): void {
  version++;
  for (const listener of [...outboxListeners]) listener();
}

export function outboxVersion(): number {
  return version;
}

export function subscribeOutbox(listener: () => void): () => void {
  outboxListeners.add(listener);
  return () => outboxListeners.delete(listener);
}

/** Yields false when the store refused the list (it is then kept in memory). */
export function writeOutbox(list: OutboxItem[]): boolean {
  const stored = writeKey(OUTBOX_KEY, JSON.stringify(list));
  memoryOutbox = stored ? null : list.map((item) => ({ ...item }));
  outboxChanged();
  return stored;
}

export function updateOutboxItem(clientId: string, change: (item: OutboxItem) => OutboxItem | null): void {
  const next: OutboxItem[] = [];
  for (const item of readOutbox()) {
    if (item.clientId !== clientId) next.push(item);
    else {
      const changed = change(item);
      if (changed) next.push(changed);
    }
  }
  writeOutbox(next);
}

const belongsTo = (item: OutboxItem, label: string) => item.email === "" || item.email === label;

/** The current account's captures that live only in memory because the store refused them. */
export function unsavedOutboxItems(): OutboxItem[] {
  if (!memoryOutbox) return [];
  const stored = new Set(parseOutbox(readKey(OUTBOX_KEY)).map((i) => i.clientId));
  const label = getAccountLabel();
  return memoryOutbox.filter((i) => !stored.has(i.clientId) && belongsTo(i, label));
}

setUnsavedCounter(() => unsavedOutboxItems().length);

function pendingCount(): number {
  const label = getAccountLabel();
  return readOutbox().filter((i) => belongsTo(i, label) && !i.rejected).length;
}

// Queueing.

export function enqueueCapture(text: string, channel?: string, sourceApp?: string): void {
  const content = String(text ?? "").trim();
  if (!content) return;
  const item: OutboxItem = { clientId: newClientId(), content, capturedAt: nowIso(), email: getAccountLabel(), tries: 0 };
  if (channel && channel !== "hotkey") item.channel = channel;
  if (sourceApp) item.sourceApp = sourceApp;
  // A refused write keeps the item in memory; every status then carries the `unsaved` count.
  writeOutbox([...readOutbox(), item]);
  fragments.unshift(placeholderFor(item));
  notifyFragments({ kind: "ok" });
  void drainOutbox();
}

export function localStatus(fragmentId: string): "rejected" | "waiting" | null {
  if (!isPlaceholder(fragmentId)) return null;
  const item = readOutbox().find((i) => PLACEHOLDER_PREFIX + i.clientId === fragmentId);
  return item?.rejected !== undefined ? "rejected" : "waiting";
}

// Reconciliation.

/** clientId → the service's fragment, for every acceptance during the page's life. */
export const accepted = new Map<string, Fragment>();

export function mergeOutbox(): void {
  let changed = false;
  // Only the service's records prove it holds a capture; a placeholder carries its clientId too.
  const known = new Set<string>();
  for (const f of fragments) if (f.clientId && !isPlaceholder(f.id)) known.add(f.clientId);
  const hasId = (id: string) => fragments.some((f) => f.id === id);

  for (const [clientId, fragment] of [...accepted]) {
    if (known.has(clientId)) accepted.delete(clientId);
    else if (!hasId(fragment.id)) {
      fragments.unshift(fragment);
      changed = true;
    }
  }

  const label = getAccountLabel();
  const outbox = readOutbox();
  const kept = outbox.filter((item) => !(belongsTo(item, label) && known.has(item.clientId)));
  for (const item of outbox) {
    if (!belongsTo(item, label) || known.has(item.clientId)) continue;
    if (!hasId(PLACEHOLDER_PREFIX + item.clientId)) {
      fragments.unshift(placeholderFor(item));
      changed = true;
    }
  }
  if (kept.length !== outbox.length) writeOutbox(kept);

  const queued = new Set(kept.map((item) => PLACEHOLDER_PREFIX + item.clientId));
  for (let i = fragments.length - 1; i >= 0; i--) {
    if (isPlaceholder(fragments[i].id) && !queued.has(fragments[i].id)) {
      fragments.splice(i, 1);
      changed = true;
    }
  }
  if (changed) notifyFragments({ kind: "ok" });
}

// Submission loop.

let draining = false;
let again = false;
/** The clientId of the item whose submission waits for its answer, if any. */
let sending: string | null = null;
/** When that submission started (runtime clock), so a slow one can say so. */
let sendingSince: number | null = null;

function setSending(clientId: string | null): void {
  sending = clientId;
  sendingSince = clientId === null ? null : env.now();
  outboxChanged();
}

function acceptItem(item: OutboxItem, fragment: Fragment): void {
  updateOutboxItem(item.clientId, () => null);
  accepted.set(item.clientId, fragment);
  const at = fragments.findIndex((f) => f.id === PLACEHOLDER_PREFIX + item.clientId);
  if (at >= 0) fragments[at] = fragment;
  else if (!fragments.some((f) => f.id === fragment.id)) fragments.unshift(fragment);
  if (fragment.state === "processing") startPoller();
  notifyFragments({ kind: "ok" });
}

export async function drainOutbox(): Promise<void> {
  if (draining) {
    again = true;
    return;
  }
  draining = true;
  try {
    for (;;) {
      again = false;
      const label = getAccountLabel();
      const items = readOutbox().filter((i) => belongsTo(i, label) && i.rejected === undefined);
      if (items.length === 0) return;
      if (!getToken()) {
        notifyFragments({ kind: "no-auth", pending: items.length });
        return;
      }
      for (const item of items) {
        setSending(item.clientId);
        let result;
        try {
          result = await submitCapture(item.content, item.clientId, item.capturedAt, item.channel, item.sourceApp);
        } finally {
          setSending(null);
        }
        if (result.ok) {
          acceptItem(item, result.fragment);
          continue;
        }
        updateOutboxItem(item.clientId, (it) => ({
          ...it,
          tries: (it.tries ?? 0) + 1,
          lastError: result.error,
          ...(result.reason === "rejected" ? { rejected: result.error } : {}),
        }));
        if (result.reason === "rejected") {
          notifyFragments({ kind: "ok" });
          continue;
        }
        notifyFragments({ kind: result.reason === "auth" ? "no-auth" : "sync-fail", pending: pendingCount() });
        return;
      }
      if (!again) return;
    }
  } finally {
    draining = false;
  }
}

export function retryRejected(): void {
  const list = readOutbox().map((item) => {
    const { rejected: _dropped, ...rest } = item;
    return rest;
  });
  writeOutbox(list);
  void drainOutbox();
}

// What the Outbox view works with.

export interface OutboxOverview {
  /** The current account's items, oldest first. */
  items: OutboxItem[];
  /** clientIds of the items that live only in this page's memory (store full). */
  unsaved: Set<string>;
  /** The item being submitted right now, if any. */
  sending: string | null;
  /** When the submission of `sending` started (runtime clock), or null. */
  sendingSince: number | null;
  /** How many items belong to other accounts of this device (never shown beyond the count). */
  otherAccounts: number;
}

export function outboxOverview(): OutboxOverview {
  const label = getAccountLabel();
  const all = readOutbox();
  const items = all.filter((i) => belongsTo(i, label));
  return {
    items,
    unsaved: new Set(unsavedOutboxItems().map((i) => i.clientId)),
    sending,
    sendingSince,
    otherAccounts: all.length - items.length,
  };
}

/** Takes the refusal mark off one item and starts a submission pass. */
export function resubmitItem(clientId: string): void {
  updateOutboxItem(clientId, (item) => {
    const { rejected: _dropped, ...rest } = item;
    return rest;
  });
  void drainOutbox();
}

/** What `restoreOutboxItem` needs to put a removed item back where it was. */
export interface RemovedItem {
  item: OutboxItem;
  index: number;
}

/**
 * The user's removal of a capture that has not reached the service: the item and its placeholder
 * go. Refused (null) while the item's submission waits for an answer, since the service may be
 * taking it at that very moment.
 */
export function removeOutboxItem(clientId: string): RemovedItem | null {
  if (sending === clientId) return null;
  const list = readOutbox();
  const index = list.findIndex((i) => i.clientId === clientId);
  if (index < 0) return null;
  const [item] = list.splice(index, 1);
  writeOutbox(list);
  const at = fragments.findIndex((f) => f.id === PLACEHOLDER_PREFIX + clientId);
  if (at >= 0) fragments.splice(at, 1);
  notifyFragments({ kind: "ok" });
  return { item, index };
}

/** Undo of a removal: the item returns to its place in the Outbox (same clientId) and is sent again. */
export function restoreOutboxItem({ item, index }: RemovedItem): void {
  const list = readOutbox();
  if (list.some((i) => i.clientId === item.clientId)) return;
  list.splice(Math.min(index, list.length), 0, item);
  writeOutbox(list);
  mergeOutbox();
  notifyFragments({ kind: "ok" });
  void drainOutbox();
}

// Main page listeners.

let installed: Array<() => void> | null = null;

export function installMainListeners(): void {
  if (installed) return;
  const offs: Array<() => void> = (installed = []);
  if (hasBridge()) {
    void listenBridge<unknown>(CAPTURED_BRIDGE_EVENT, (payload) => {
      if (typeof payload === "string") enqueueCapture(payload);
    }).then((off) => offs.push(off));
  }
  offs.push(
    onPageEvent(HYDRATED_EVENT, () => {
      mergeOutbox();
      notifyFragments({ kind: "ok" });
      void drainOutbox();
      void pollTick();
    }),
    env.onOnline(() => void drainOutbox()),
  );
  const timer = env.setInterval(() => void drainOutbox(), DRAIN_INTERVAL_MS);
  offs.push(() => env.clearInterval(timer));
  mergeOutbox();
}

/** Forgets the in-memory Outbox state (tests). */
export function resetOutbox(): void {
  memoryOutbox = null;
  accepted.clear();
  draining = false;
  again = false;
  sending = null;
  sendingSince = null;
  installed?.forEach((off) => off());
  installed = null;
}
