// The processing poller and the reminder ask.
//
// Views may use: allowAsk (before showing an ask), dismissAsk, answerAsk (accept/decline of the
// ask a banner shows), currentAsk (re-exported). The ask itself reaches views through the
// fragment subscription: every "ok" status carries it as `ask`.

import { ApiError, correctFragment, createMemo, fetchFragmentsById, fetchPending } from "./api";
import { getToken } from "./credentials";
import { env, nowIso, readKey, writeKey } from "./env";
import { copyFields, fragments, isPlaceholder } from "./collections";
import { appendMemo } from "./localEdits";
import { currentAsk, notifyFragments, setCurrentAsk, type ReminderAsk } from "./notifications";
import type { Reminder } from "./recordTypes";
import { linesFinished } from "./keepUp";
import { localDateText } from "./localDate";
import { askNotificationPermission } from "./reminders";

export { currentAsk } from "./notifications";

export const POLL_MS = 3000;
export const DEEP_WAIT_MS = 25000;
export const DAILY_ASKS = 3;
export const FALLBACK_ASK_TEXT = "记下的事";
export const RULE_ENGINE_MARKER = "rule-engine-v1";
export const MEMO_ASKS_KEY = "zorv.memoAsks";

let pollTimer: unknown;
const dismissed = new Set<string>();
/** fragment id → deadline (ms) until which the poller waits for its `deep`. */
export const deepWait = new Map<string, number>();

export function startPoller(): void {
  if (pollTimer !== undefined || !getToken()) return;
  pollTimer = env.setInterval(() => void pollTick(), POLL_MS);
}

export function stopPoller(): void {
  if (pollTimer !== undefined) env.clearInterval(pollTimer);
  pollTimer = undefined;
}

export function isPolling(): boolean {
  return pollTimer !== undefined;
}

const findFragment = (id: string) => fragments.find((f) => f.id === id);

function isSuppressed(fragmentId: string): boolean {
  return findFragment(fragmentId)?.deep?.memoSuppressed === true;
}

const waitingForService = () => fragments.some((f) => f.state === "processing" && !isPlaceholder(f.id));

export async function pollTick(): Promise<void> {
  if (!getToken()) {
    stopPoller();
    return;
  }
  const processing = fragments.filter((f) => f.state === "processing" && !isPlaceholder(f.id)).map((f) => f.id);
  let answer;
  try {
    answer = await fetchPending();
  } catch (failure) {
    if (failure instanceof ApiError && failure.status === 401) stopPoller();
    return;
  }
  let changed = false;
  const stillPending = new Set((answer.fragments ?? []).map((f) => f.id));
  const finished = processing.filter((id) => !stillPending.has(id));
  if (finished.length > 0 && (await refreshFinished(finished))) {
    changed = true;
    linesFinished();
  }

  const reminders = answer.reminders ?? [];
  const ask = currentAsk();
  if (ask) {
    if (!reminders.some((r) => r.fragmentId === ask.fragmentId)) {
      setCurrentAsk(null);
      changed = true;
    } else if (isSuppressed(ask.fragmentId)) {
      dismissed.add(ask.fragmentId);
      setCurrentAsk(null);
      changed = true;
    }
  }
  if (pickAsk(reminders)) changed = true;

  const now = env.now();
  for (const [id, deadline] of [...deepWait]) {
    const fragment = findFragment(id);
    if (deadline <= now || !fragment || fragment.deep) {
      deepWait.delete(id);
      changed = true;
    }
  }
  if (deepWait.size > 0 && (await refreshFinished([...deepWait.keys()]))) changed = true;

  if (changed) notifyFragments({ kind: "ok" });
  if (waitingForService() || deepWait.size > 0) startPoller();
  else stopPoller();
}

/** Copies finished records from the service over the local ones; yields true when one changed. */
export async function refreshFinished(ids: string[]): Promise<boolean> {
  let byId;
  try {
    byId = await fetchFragmentsById(ids);
  } catch {
    return false;
  }
  let changed = false;
  for (const id of ids) {
    const local = findFragment(id);
    const remote = byId.get(id);
    if (!local || !remote || remote.state === "processing") continue;
    const before = JSON.stringify(local);
    copyFields(local, remote);
    if (JSON.stringify(local) !== before) changed = true;
    if (!remote.deep && remote.modelVersion !== RULE_ENGINE_MARKER && !deepWait.has(id)) {
      deepWait.set(id, env.now() + DEEP_WAIT_MS);
    }
  }
  return changed;
}

export function pickAsk(reminders: Reminder[]): boolean {
  if (currentAsk()) return false;
  const eligible = reminders.filter(
    (r) => r.confidence !== "low" && !dismissed.has(r.fragmentId) && !isSuppressed(r.fragmentId),
  );
  const chosen = eligible[eligible.length - 1];
  if (!chosen) return false;
  const content = findFragment(chosen.fragmentId)?.content ?? "";
  const head = Array.from(content).slice(0, 20).join("");
  const what = chosen.what ? chosen.what : head ? head : FALLBACK_ASK_TEXT;
  setCurrentAsk({ fragmentId: chosen.fragmentId, at: chosen.at ?? null, what });
  return true;
}

/**
 * Ends an ask: the current one, or the one a banner showed. A tick may already have replaced the
 * shown ask by another; that other one stays current, since the user has not seen it yet.
 */
export function dismissAsk(ask: ReminderAsk | null = currentAsk()): void {
  if (ask) dismissed.add(ask.fragmentId);
  if (!ask || currentAsk()?.fragmentId === ask.fragmentId) setCurrentAsk(null);
  notifyFragments({ kind: "ok" });
}

export interface MemoAsks {
  date: string;
  n: number;
  lastId: string | null;
}

export function readMemoAsks(): MemoAsks {
  const empty: MemoAsks = { date: "", n: 0, lastId: null };
  const text = readKey(MEMO_ASKS_KEY);
  if (text === null) return empty;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return empty;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return empty;
  const v = value as Record<string, unknown>;
  return {
    date: typeof v.date === "string" ? v.date : "",
    n: typeof v.n === "number" && Number.isFinite(v.n) ? v.n : 0,
    lastId: typeof v.lastId === "string" && v.lastId !== "" ? v.lastId : null,
  };
}

/** At most three different asks per local day; showing the last counted one again is free. */
export function allowAsk(fragmentId: string): boolean {
  const today = localDateText(nowIso());
  const stored = readMemoAsks();
  const record = stored.date === today ? stored : { date: today, n: 0, lastId: null };
  if (record.n >= DAILY_ASKS && record.lastId !== fragmentId) return false;
  if (!(stored.date === today && stored.lastId === fragmentId)) {
    writeKey(MEMO_ASKS_KEY, JSON.stringify({ date: today, n: record.n + 1, lastId: fragmentId }));
  }
  return true;
}

/** The Stream view's accept/decline of the ask its banner shows. Never blocks: failures are ignored. */
export async function answerAsk(ask: ReminderAsk, accept: boolean): Promise<void> {
  dismissAsk(ask);
  if (accept) {
    // Within the click that accepted: browsers let a page ask for the permission only then.
    askNotificationPermission();
    const memo = await createMemo(ask.fragmentId, ask.at ?? null, ask.what);
    if (memo) appendMemo(memo);
  }
  await correctFragment(ask.fragmentId, { field: accept ? "reminder-accept" : "reminder-reject", note: ask.what }).catch(() => {});
}

/** Forgets poller state (tests). */
export function resetPoller(): void {
  stopPoller();
  dismissed.clear();
  deepWait.clear();
  setCurrentAsk(null);
}
