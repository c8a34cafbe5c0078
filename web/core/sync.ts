// The full pull, the retry scheduler and its triggers, and the stored SyncState.
//
// Views may use: pullAll (Login page after a login, Topics view after a rename/merge/undo, Compact
// layout on start), syncNow, currentSyncState / readSyncState, subscribeSyncState. The Settings
// view's sync button fires the page event `zorv:sync-now` (SYNC_NOW_EVENT) instead of calling in.

import * as api from "./api";
import { announceHydrated, saveCache } from "./cache";
import { clearCredentials, getToken } from "./credentials";
import { env, firePageEvent, nowIso, onPageEvent, readKey, writeKey } from "./env";
import { copyFields, digest, entities, entityHistories, folders, fragments, insights, ledger, memos, replaceList, topics } from "./collections";
import { PageEvent } from "./events";

export interface PullResult {
  ok: boolean;
  live: boolean;
  error?: string;
  authExpired?: boolean;
}

export interface SyncState {
  at: string;
  ok: boolean;
  error?: string;
}

export const SYNC_STATE_KEY = "zorv.syncState";
export const INSIGHTS_KEY = "zorv.insights";
export const BACKOFF_MS = [5000, 15000, 45000, 120000, 300000] as const;
/** The network coming back starts a pull when the last live pull is older than this. */
export const STALE_AFTER_MS = 5 * 60000;
const HISTORIES_PER_PULL = 8;

export function readSyncState(): SyncState | null {
  const text = readKey(SYNC_STATE_KEY);
  if (text === null) return null;
  try {
    const value = JSON.parse(text);
    return value && typeof value === "object" && typeof value.at === "string" ? (value as SyncState) : null;
  } catch {
    return null;
  }
}

let lastAnnounced: SyncState | null = null;

export function writeSyncState(state: SyncState): void {
  writeKey(SYNC_STATE_KEY, JSON.stringify(state));
  lastAnnounced = state;
  firePageEvent(PageEvent.syncState, state);
}

/** The state this page announced last (also when the store refused it), else the stored one. */
export function currentSyncState(): SyncState | null {
  return lastAnnounced ?? readSyncState();
}

export function subscribeSyncState(listener: () => void): () => void {
  return onPageEvent(PageEvent.syncState, () => listener());
}

const isRecord = (v: unknown): v is object => typeof v === "object" && v !== null && !Array.isArray(v);
const isRecordList = (v: unknown): v is object[] => Array.isArray(v) && v.every(isRecord);

/** Awaits every promise of `reads` at once and answers their values under the same names. */
async function allNamed<T extends Record<string, Promise<unknown>>>(reads: T): Promise<{ [K in keyof T]: Awaited<T[K]> }> {
  const names = Object.keys(reads);
  const values = await Promise.all(Object.values(reads));
  return Object.fromEntries(names.map((name, i) => [name, values[i]])) as { [K in keyof T]: Awaited<T[K]> };
}

/** The eight reads of the full pull, started together. */
function readEverything() {
  return allNamed({
    fragments: api.fetchFragments(),
    topics: api.fetchTopics(),
    folders: api.fetchFolders(),
    entities: api.fetchEntities(),
    digests: api.fetchDigests(),
    insights: api.fetchInsights(),
    usage: api.fetchUsage(),
    memos: api.fetchMemos(),
  });
}

export type PullAnswers = Awaited<ReturnType<typeof readEverything>>;

/** The insights answer: a record whose `items`, when present, is a list of records. */
function isInsightsAnswer(answer: unknown): boolean {
  if (!isRecord(answer)) return false;
  const items = (answer as { items?: unknown }).items;
  return items === undefined || items === null || isRecordList(items);
}

/** How each answer must look, and the words the sync row uses when it does not; checked in this order. */
const ANSWER_SHAPES: { readonly [K in keyof PullAnswers]: readonly [words: string, fine: (answer: unknown) => boolean] } = {
  fragments: ["碎片", isRecordList],
  topics: ["主题", isRecordList],
  folders: ["文件夹", isRecordList],
  entities: ["实体", isRecordList],
  digests: ["回礼", isRecordList],
  insights: ["洞察", isInsightsAnswer],
  usage: ["用量", isRecord],
  memos: ["备忘", isRecordList],
};

/** Why the answers cannot be applied (the first malformed one), or null when they can. */
export function malformedAnswer(answers: { readonly [K in keyof PullAnswers]: unknown }): string | null {
  for (const name of Object.keys(ANSWER_SHAPES) as (keyof PullAnswers)[]) {
    const [words, fine] = ANSWER_SHAPES[name];
    if (!fine(answers[name])) return `服务器返回的${words}数据格式不对`;
  }
  return null;
}

let inflight: Promise<PullResult> | null = null;

/** Single flight: callers during a pull share its result. */
export function pullAll(): Promise<PullResult> {
  if (!inflight) {
    inflight = pullOnce().finally(() => {
      inflight = null;
    });
  }
  return inflight;
}

async function pullOnce(): Promise<PullResult> {
  if (!getToken()) return { ok: true, live: false };
  let answers: PullAnswers;
  try {
    answers = await readEverything();
  } catch (failure) {
    const error = api.failureMessage(failure);
    writeSyncState({ at: nowIso(), ok: false, error });
    return { ok: false, live: false, error, authExpired: failure instanceof api.ApiError && failure.status === 401 };
  }
  const fault = malformedAnswer(answers);
  if (fault) {
    // Nothing is applied: a half-replaced set of collections would be worse than the old one.
    writeSyncState({ at: nowIso(), ok: false, error: fault });
    return { ok: false, live: false, error: fault, authExpired: false };
  }
  replaceList(fragments, answers.fragments);
  replaceList(topics, answers.topics);
  replaceList(folders, answers.folders);
  replaceList(entities, answers.entities);
  if (answers.digests.length > 0) copyFields(digest, answers.digests[0]);
  replaceList(insights, answers.insights?.items ?? []);
  writeKey(INSIGHTS_KEY, answers.insights?.enabled === true ? "1" : "0");
  copyFields(ledger, answers.usage);
  replaceList(memos, answers.memos);
  announceHydrated();

  await Promise.all(
    entities.slice(0, HISTORIES_PER_PULL).map((entity) =>
      api.fetchEntityHistory(entity.id).then(
        (history) => {
          entityHistories[entity.id] = history;
        },
        () => {},
      ),
    ),
  );
  saveCache();
  writeSyncState({ at: nowIso(), ok: true });
  return { ok: true, live: true };
}

// The retry scheduler: one per page.
const scheduler = {
  retrying: false,
  attemptRunning: false,
  retryTimer: undefined as unknown,
  attemptIndex: 0,
  lastLiveAt: 0,
};

function cancelRetryTimer(): void {
  if (scheduler.retryTimer !== undefined) env.clearTimeout(scheduler.retryTimer);
  scheduler.retryTimer = undefined;
}

export async function syncAttempt(): Promise<void> {
  if (scheduler.attemptRunning) return;
  scheduler.attemptRunning = true;
  scheduler.retryTimer = undefined;
  try {
    let result: PullResult;
    try {
      result = await pullAll();
    } catch (failure) {
      // Whatever went wrong, the scheduler must not stay "retrying" without a timer.
      result = { ok: false, live: false, error: api.failureMessage(failure) };
    }
    if (result.live) {
      scheduler.retrying = false;
      scheduler.attemptIndex = 0;
      scheduler.lastLiveAt = env.now();
    } else if (result.authExpired) {
      clearCredentials();
      env.reload();
    } else {
      const delay = BACKOFF_MS[Math.min(scheduler.attemptIndex, BACKOFF_MS.length - 1)];
      scheduler.attemptIndex++;
      scheduler.retryTimer = env.setTimeout(() => void syncAttempt(), delay);
    }
  } finally {
    scheduler.attemptRunning = false;
  }
}

export function startSyncRetry(firstDelayMs = 0): void {
  if (scheduler.retrying) return;
  scheduler.retrying = true;
  scheduler.attemptIndex = 0;
  if (firstDelayMs <= 0) void syncAttempt();
  else scheduler.retryTimer = env.setTimeout(() => void syncAttempt(), firstDelayMs);
}

export function syncNow(): void {
  cancelRetryTimer();
  if (scheduler.retrying) {
    scheduler.attemptIndex = 0;
    void syncAttempt();
  } else {
    startSyncRetry(0);
  }
}

export function isRetrying(): boolean {
  return scheduler.retrying;
}

/** Network back, `zorv:sync-now`, page visible. Both pages install these once. */
export function installSyncTriggers(): () => void {
  const offs = [
    env.onOnline(() => {
      if (scheduler.retrying || env.now() - scheduler.lastLiveAt > STALE_AFTER_MS) syncNow();
    }),
    onPageEvent(PageEvent.syncNow, () => syncNow()),
    env.onVisible(() => {
      if (scheduler.retrying) syncNow();
    }),
  ];
  return () => offs.forEach((off) => off());
}

/** Forgets the scheduler and any pull in flight (tests). */
export function resetSync(): void {
  cancelRetryTimer();
  Object.assign(scheduler, { retrying: false, attemptRunning: false, attemptIndex: 0, lastLiveAt: 0 });
  inflight = null;
  lastAnnounced = null;
}
