// Keeping the derived collections current while the Main page is in use. The full pull runs at
// start, after failures and on explicit triggers; between those the service keeps deriving topics,
// folders, entities, the digest and insights from the lines that arrive. So:
//  - when the poller sees lines finish, the derived collections are read again (once a burst of
//    finishing lines has settled, one read at a time);
//  - while the page is visible, a full pull runs at most every few minutes (also when the page
//    comes back into view after longer than that), which also brings lines from elsewhere.
//
// Views may use nothing here; the Main page's boot installs it.
import * as api from "./api";
import { getToken } from "./credentials";
import { env } from "./env";
import { copyFields, digest, entities, entityHistories, folders, insights, replaceList, topics } from "./collections";
import { notifyCollections } from "./notifications";
import type { Entity } from "./recordTypes";
import { PageEvent } from "./events";
import { onPageEvent, writeKey } from "./env";
import { INSIGHTS_KEY, isRetrying, syncNow, type SyncState } from "./sync";

/** At most this often a full pull while the page is visible. */
export const KEEP_UP_MS = 180_000;
/** After lines finish, the wait for more of the same burst before the derived read. */
export const SETTLE_MS = 1500;
const HISTORIES_PER_READ = 8;

export interface KeepUpTimes {
  everyMs: number;
  settleMs: number;
}

/** The page's timings: the shell's (or a test's) injected configuration may shorten them. */
export function keepUpTimes(config: { keepUpMs?: unknown; keepUpSettleMs?: unknown } | undefined = pageConfig()): KeepUpTimes {
  const positive = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : fallback);
  return { everyMs: positive(config?.keepUpMs, KEEP_UP_MS), settleMs: positive(config?.keepUpSettleMs, SETTLE_MS) };
}

function pageConfig() {
  return typeof window !== "undefined" ? window.__ZORV_CONFIG__ : undefined;
}

const state = {
  times: { everyMs: KEEP_UP_MS, settleMs: SETTLE_MS } as KeepUpTimes,
  lastFreshAt: 0,
  settleTimer: undefined as unknown,
  reading: false,
  again: false,
};

const isRecord = (v: unknown): v is object => typeof v === "object" && v !== null && !Array.isArray(v);
const isRecordList = (v: unknown): v is object[] => Array.isArray(v) && v.every(isRecord);

/**
 * Reads topics, folders, entities, digests and insights again and applies them when every read
 * worked and every answer has its shape; otherwise nothing changes (the next trigger tries again).
 * The fragments are not read: the poller has merged the finished ones already.
 */
export async function refreshDerived(): Promise<boolean> {
  if (!getToken()) return false;
  let answers;
  try {
    answers = await Promise.all([api.fetchTopics(), api.fetchFolders(), api.fetchEntities(), api.fetchDigests(), api.fetchInsights()]);
  } catch {
    return false;
  }
  const [newTopics, newFolders, newEntities, digests, insightAnswer] = answers;
  const items = isRecord(insightAnswer) ? (insightAnswer as { items?: unknown }).items : undefined;
  const fine =
    isRecordList(newTopics) && isRecordList(newFolders) && isRecordList(newEntities) && isRecordList(digests) &&
    isRecord(insightAnswer) && (items === undefined || items === null || isRecordList(items));
  if (!fine) return false;
  const before = new Map(entities.map((e) => [e.id, e.lastMentionAt] as const));
  replaceList(topics, newTopics);
  replaceList(folders, newFolders);
  replaceList(entities, newEntities);
  if (digests.length > 0) copyFields(digest, digests[0]);
  replaceList(insights, insightAnswer.items ?? []);
  writeKey(INSIGHTS_KEY, insightAnswer.enabled === true ? "1" : "0");
  notifyCollections();
  // Histories only where something new was said about an entity the full pull would cover.
  const stale = entities.slice(0, HISTORIES_PER_READ).filter((e: Entity) => !entityHistories[e.id] || before.get(e.id) !== e.lastMentionAt);
  if (stale.length > 0) {
    await Promise.all(
      stale.map((e) =>
        api.fetchEntityHistory(e.id).then(
          (history) => void (entityHistories[e.id] = history),
          () => {},
        ),
      ),
    );
    notifyCollections();
  }
  return true;
}

async function readDerived(): Promise<void> {
  if (state.reading) {
    state.again = true;
    return;
  }
  state.reading = true;
  try {
    do {
      state.again = false;
      await refreshDerived();
    } while (state.again);
  } finally {
    state.reading = false;
  }
}

/** The poller saw lines finish: read the derived collections once the burst has settled. */
export function linesFinished(): void {
  if (state.settleTimer !== undefined) env.clearTimeout(state.settleTimer);
  state.settleTimer = env.setTimeout(() => {
    state.settleTimer = undefined;
    void readDerived();
  }, state.times.settleMs);
}

function dueForFullPull(): boolean {
  return Boolean(getToken()) && env.isVisible() && !isRetrying() && env.now() - state.lastFreshAt >= state.times.everyMs;
}

/** Installs the timer and the listeners of the Main page; answers the way to take them down. */
export function installKeepUp(times: KeepUpTimes = keepUpTimes()): () => void {
  state.times = times;
  state.lastFreshAt = env.now();
  const timer = env.setInterval(() => {
    if (dueForFullPull()) syncNow();
  }, times.everyMs);
  const offs = [
    onPageEvent<SyncState>(PageEvent.syncState, (s) => {
      if (s?.ok) state.lastFreshAt = env.now();
    }),
    env.onVisible(() => {
      if (dueForFullPull()) syncNow();
    }),
  ];
  return () => {
    env.clearInterval(timer);
    offs.forEach((off) => off());
  };
}

/** Forgets timers and runs (tests). */
export function resetKeepUp(): void {
  if (state.settleTimer !== undefined) env.clearTimeout(state.settleTimer);
  Object.assign(state, { times: { everyMs: KEEP_UP_MS, settleMs: SETTLE_MS }, lastFreshAt: 0, settleTimer: undefined, reading: false, again: false });
}
