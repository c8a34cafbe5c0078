// The change notifications of the collections: the fragment status (what the Outbox, the poller
// and the pulls report with every change of `fragments`) and a counter that moves on every change
// of any collection, for hooks that re-draw on it.

import { fragments } from "./collections";
import type { Fragment } from "./recordTypes";
import { createSignal } from "./signal";

/** The reminder ask now offered (chosen by the poller). */
export interface ReminderAsk {
  fragmentId: string;
  at?: string | null;
  what: string;
}

/**
 * What the fragment subscription delivers. `unsaved` is this client's own addition: while some of
 * the current account's captures live only in this page's memory because the store refused them,
 * every status carries that count, so the warning stays up beside whatever else the status says
 * until they are delivered or stored (they are submitted like any other).
 */
export type OutboxStatus = (
  | { kind: "ok"; ask?: ReminderAsk | null }
  | { kind: "no-auth"; pending: number }
  | { kind: "sync-fail"; pending: number }
) & { unsaved?: number };

export type FragmentSubscriber = (status: OutboxStatus, snapshot: Fragment[]) => void;

const fragmentStatus = createSignal<OutboxStatus>();
const collectionsChanged = createSignal();
let currentAskValue: ReminderAsk | null = null;
let lastStatus: OutboxStatus = { kind: "ok", ask: null };
let unsavedCount: () => number = () => 0;

export function currentAsk(): ReminderAsk | null {
  return currentAskValue;
}

/** Owned by the poller. */
export function setCurrentAsk(ask: ReminderAsk | null): void {
  currentAskValue = ask;
}

/** Owned by the Outbox: how many current-account captures exist only in memory. */
export function setUnsavedCounter(counter: () => number): void {
  unsavedCount = counter;
}

export function subscribeFragments(callback: FragmentSubscriber): () => void {
  return fragmentStatus.subscribe((status) => callback(status, fragments.slice()));
}

export function notifyFragments(status: OutboxStatus): void {
  let delivered: OutboxStatus = status;
  if (status.kind === "ok" && !("ask" in status)) delivered = { ...status, ask: currentAskValue };
  const { unsaved: _stale, ...plain } = delivered;
  const unsaved = unsavedCount();
  delivered = unsaved > 0 ? { ...plain, unsaved } : plain;
  lastStatus = delivered;
  fragmentStatus.notify(delivered);
  notifyCollections();
}

/** The last status delivered by `notifyFragments`. */
export function lastOutboxStatus(): OutboxStatus {
  return lastStatus;
}

export function collectionsVersion(): number {
  return collectionsChanged.version();
}

export function subscribeCollections(listener: () => void): () => void {
  return collectionsChanged.subscribe(listener);
}

/** Announces that some collection changed (fragment notifications, hydration, local edits). */
export function notifyCollections(): void {
  collectionsChanged.notify();
}

/** Forgets the ask, the last status and the fragment subscribers (tests). */
export function resetNotifications(): void {
  currentAskValue = null;
  lastStatus = { kind: "ok", ask: null };
  fragmentStatus.clear();
}
