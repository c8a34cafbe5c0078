// Everything older than the lines the full pull keeps: the stream's earlier pages, the service's
// search over all lines, a topic's older weeks and an entity's earlier mentions. What is read here
// lives in memory for the life of the page and never enters the collections, so the local cache
// keeps its size and its form.
//
// Views may use: olderStream, subscribeOlder, loadOlder, retryOlder, searchEverywhere,
// topicWeeks, topicWeekMembers, entityMentionsPage, archivedFragment, isOfflineFailure.

import {
  ApiError, failureMessage, fetchEntityMentions, fetchOlderFragments, fetchTopicMembers, fetchTopicWeeks, searchAllFragments,
  type TopicWeek,
} from "./api";
import { fragments, isPlaceholder } from "./collections";
import { subscribeCollections } from "./notifications";
import type { Fragment } from "./recordTypes";
import { createSignal } from "./signal";

export const OLDER_PAGE = 200;

/** A failure without an answer from the service: no network, refused, timed out. */
export function isOfflineFailure(failure: unknown): boolean {
  return !(failure instanceof ApiError && failure.status !== undefined);
}

// Every record read here, by id, so the detail sheet can open one the collections do not hold.
const known = new Map<string, Fragment>();
function remember(list: Fragment[]): Fragment[] {
  for (const f of list) known.set(f.id, f);
  return list;
}
export function archivedFragment(id: string): Fragment | undefined {
  return known.get(id);
}

const byListOrder = (a: Fragment, b: Fragment) =>
  a.capturedAt < b.capturedAt ? 1 : a.capturedAt > b.capturedAt ? -1 : a.id < b.id ? 1 : a.id > b.id ? -1 : 0;

/** The oldest line the collections hold from the service (placeholders are not the service's). */
function oldestHeld(): Fragment | null {
  let oldest: Fragment | null = null;
  for (const f of fragments) if (!isPlaceholder(f.id) && (!oldest || byListOrder(f, oldest) > 0)) oldest = f;
  return oldest;
}

// The stream's earlier pages.

export interface OlderStream {
  /** Lines older than every held line, newest first. */
  lines: readonly Fragment[];
  loading: boolean;
  /** The service has nothing older. */
  exhausted: boolean;
  /** The last attempt got no answer: older lines need the service. */
  offline: boolean;
  /** The service refused (its message), or null. */
  failure: string | null;
}

const EMPTY: OlderStream = { lines: [], loading: false, exhausted: false, offline: false, failure: null };
let older: OlderStream = EMPTY;
let basedOn: string | null = null; // id of the held line the pages continue from
let generation = 0;
const olderChanged = createSignal();

function set(next: Partial<OlderStream>): void {
  older = { ...older, ...next };
  olderChanged.notify();
}

export function olderStream(): OlderStream {
  return older;
}

export function subscribeOlder(listener: () => void): () => void {
  return olderChanged.subscribe(listener);
}

// When a pull moves the held window (new lines push the oldest out), the pages read so far no
// longer join on: they are dropped and read again from the new edge as the user scrolls.
subscribeCollections(() => {
  if (basedOn === null) return;
  const edge = oldestHeld();
  if (edge?.id === basedOn) return;
  basedOn = null;
  generation++;
  set(EMPTY);
});

/** Reads the page before the oldest line shown; does nothing while one is on its way or at the end. */
export async function loadOlder(): Promise<void> {
  if (older.loading || older.exhausted) return;
  const from = older.lines.at(-1) ?? oldestHeld();
  if (!from) return;
  if (older.lines.length === 0) basedOn = from.id;
  const mine = generation;
  set({ loading: true, failure: null });
  try {
    const page = remember(await fetchOlderFragments(from, OLDER_PAGE));
    if (mine !== generation) return;
    const have = new Set(older.lines.map((f) => f.id));
    for (const f of fragments) have.add(f.id);
    set({
      lines: older.lines.concat(page.filter((f) => !have.has(f.id))),
      loading: false,
      exhausted: page.length < OLDER_PAGE,
      offline: false,
    });
  } catch (failure) {
    if (mine !== generation) return;
    set({ loading: false, offline: isOfflineFailure(failure), failure: isOfflineFailure(failure) ? null : failureMessage(failure) });
  }
}

/** After a failure: clears it so that the next reach of the end asks again. */
export function retryOlder(): Promise<void> {
  set({ offline: false, failure: null });
  return loadOlder();
}

/** Forgets the pages read (tests; a new account). */
export function resetArchive(): void {
  generation++;
  basedOn = null;
  known.clear();
  older = EMPTY;
  olderChanged.notify();
}

// Search, topics and entities.

/** The service's hits for a query over every line, newest first. */
export async function searchEverywhere(query: string): Promise<Fragment[]> {
  return remember(await searchAllFragments(query)).sort(byListOrder);
}

export const topicWeeks = (topicId: string): Promise<TopicWeek[]> => fetchTopicWeeks(topicId);

export async function topicWeekMembers(topicId: string, week: string): Promise<Fragment[]> {
  return remember(await fetchTopicMembers(topicId, week)).sort(byListOrder);
}

/** A page of the lines that mention an entity, oldest first, after `after` (from the first when null). */
export async function entityMentionsPage(entityId: string, after: Fragment | null): Promise<{ lines: Fragment[]; complete: boolean }> {
  const page = remember(await fetchEntityMentions(entityId, after, OLDER_PAGE));
  return { lines: page, complete: page.length < OLDER_PAGE };
}
