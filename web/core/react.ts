// The one place React meets the core: hooks over the core's notifications.
//
// Views may use: useFragments, useCollections, useOutboxStatus, useSyncState, useBootState,
// useSearchReady, useLocalService.

import { useEffect, useSyncExternalStore } from "react";
import { bootState, subscribeBoot, type BootState } from "./boot";
import { localServiceState, subscribeLocalService, type LocalServiceState } from "./localService";
import { searchReady, subscribeSearchReady, whenSearchReady } from "./pinyin";
import { fragments } from "./collections";
import { collectionsVersion, lastOutboxStatus, subscribeCollections, subscribeFragments, type OutboxStatus } from "./notifications";
import type { Fragment } from "./recordTypes";
import { currentSyncState, subscribeSyncState, type SyncState } from "./sync";

let fragmentSnapshot: Fragment[] | null = null;
let snapshotVersion = -1;

function fragmentsSnapshot(): Fragment[] {
  const v = collectionsVersion();
  if (fragmentSnapshot === null || v !== snapshotVersion) {
    fragmentSnapshot = fragments.slice();
    snapshotVersion = v;
  }
  return fragmentSnapshot;
}

/** A snapshot of `fragments` (new list, same records), renewed on every collection change. */
export function useFragments(): Fragment[] {
  return useSyncExternalStore(subscribeCollections, fragmentsSnapshot);
}

/**
 * A number that moves whenever any collection changed (hydration, pull, Outbox, poller, local
 * edits). Read the collections from records.ts directly during render.
 */
export function useCollections(): number {
  return useSyncExternalStore(subscribeCollections, collectionsVersion);
}

/** The shell's word on the local service it keeps running ("none" outside the shell). */
export function useLocalService(): LocalServiceState {
  return useSyncExternalStore(subscribeLocalService, localServiceState);
}

/** The last OutboxStatus delivered by `notifyFragments`. */
export function useOutboxStatus(): OutboxStatus {
  return useSyncExternalStore(subscribeFragmentsOnly, lastOutboxStatus);
}

function subscribeFragmentsOnly(listener: () => void): () => void {
  return subscribeFragments(() => listener());
}

let syncSnapshot: { text: string | null; value: SyncState | null } = { text: null, value: null };

function syncStateSnapshot(): SyncState | null {
  const value = currentSyncState();
  const text = value ? JSON.stringify(value) : null;
  if (text !== syncSnapshot.text) syncSnapshot = { text, value };
  return syncSnapshot.value;
}

/** The last SyncState (announced by this page or stored), or null; re-drawn on every `zorv:sync-state`. */
export function useSyncState(): SyncState | null {
  return useSyncExternalStore(subscribeSyncState, syncStateSnapshot);
}

/** The Main page's boot progress (see boot.ts). */
export function useBootState(): BootState {
  return useSyncExternalStore(subscribeBoot, bootState);
}

/** Whether searches find pinyin hits yet; a view that searches starts the loading by using this. */
export function useSearchReady(): boolean {
  useEffect(() => void whenSearchReady(), []);
  return useSyncExternalStore(subscribeSearchReady, searchReady);
}
