// The nine in-memory collections the views draw from. Long-lived: replaced in place, never
// swapped, so a view that holds one always reads the current records.

import type { Digest, Entity, EntityHistory, Folder, Fragment, Insight, Ledger, Memo, Topic } from "./recordTypes";

export const fragments: Fragment[] = [];
export const topics: Topic[] = [];
export const folders: Folder[] = [];
export const entities: Entity[] = [];
export const entityHistories: Record<string, EntityHistory> = {};
export const digest: Digest = emptyDigest();
export const insights: Insight[] = [];
export const ledger: Ledger = emptyLedger();
export const memos: Memo[] = [];

export function emptyDigest(): Digest {
  return {
    id: "",
    periodStart: "",
    periodEnd: "",
    statsSummary: { total: 0, byCategory: {}, freshCount: 0 },
    moodCoord: { v: 0.5, a: 0.5, confidence: 0 },
    unsubscribeActionId: "",
    entries: [],
  };
}

export function emptyLedger(): Ledger {
  return { period: "", byTask: [], limit: 1, throttled: false, lastBatchLog: "" };
}

/** Empties a list and refills it with `items`, keeping the container. */
export function replaceList<T>(list: T[], items: readonly T[]): void {
  list.length = 0;
  for (const item of items) list.push(item);
}

/** Copies the fields `source` carries over `target`; fields it lacks keep their value. */
export function copyFields<T extends object>(target: T, source: Partial<T> | null | undefined): void {
  if (!source || typeof source !== "object") return;
  for (const [key, value] of Object.entries(source)) {
    if (value !== undefined) (target as Record<string, unknown>)[key] = value;
  }
}

function refill(target: object, fresh: object): void {
  for (const key of Object.keys(target)) delete (target as Record<string, unknown>)[key];
  Object.assign(target, fresh);
}

/** Restores every collection to its initial value (tests, and nothing else). */
export function emptyCollections(): void {
  for (const list of [fragments, topics, folders, entities, insights, memos] as unknown[][]) list.length = 0;
  for (const key of Object.keys(entityHistories)) delete entityHistories[key];
  refill(digest, emptyDigest());
  refill(ledger, emptyLedger());
}

/** Ids of the records this page shows before the service has one (queued captures). */
export const PLACEHOLDER_PREFIX = "local-";

export function isPlaceholder(id: string): boolean {
  return id.startsWith(PLACEHOLDER_PREFIX);
}

/** A topic shows its displayName when that is not empty, otherwise its name. */
export function topicDisplayName(topic: Pick<Topic, "name" | "displayName">): string {
  return topic.displayName ? topic.displayName : topic.name;
}
