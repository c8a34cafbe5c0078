// Memos that announce themselves: when a memo falls due (its day, or its minute when it has a
// time) the Main page asks for one notification, from the shell (a system notification with
// 完成 and 稍后) or, in a browser, through the page's Notification permission. Which memos were
// announced is stored under `zorv.memoReminders`, so nothing is announced twice across restarts,
// and memos that fell due while nothing ran are announced once at the next start.
//
// Views may use: OPEN_FRAGMENT_EVENT, askNotificationPermission.

import { deleteMemo } from "./api";
import { emitBridge, hasBridge, listenBridge } from "./bridge";
import { env, firePageEvent, readKey, writeKey } from "./env";
import { memos } from "./collections";
import { removeMemo } from "./localEdits";
import { subscribeCollections } from "./notifications";
import type { Memo } from "./recordTypes";

export const REMINDER_LOG_KEY = "zorv.memoReminders";
/** Page → shell: show this memo's notification. */
export const NOTIFY_MEMO_EVENT = "zorv:notify-memo";
/** Shell → page: the user answered a memo's notification. */
export const MEMO_ACTION_EVENT = "zorv:memo-action";
/** In-page: open the detail of a fragment (detail: its id). */
export const OPEN_FRAGMENT_EVENT = "zorv:open-fragment";

export const SNOOZE_MS = 60 * 60 * 1000;
// Re-check at least this often, so a clock change or a sleeping machine is caught up with.
const RECHECK_AT_MOST_MS = 60 * 1000;
// Announced ids are kept, oldest dropped first, beyond any memo list the service sends.
const REMEMBERED_AT_MOST = 2000;
const FALLBACK_TEXT = "记下的事";

export interface ReminderLog {
  /** Ids of memos already announced, oldest first. */
  announced: string[];
  /** Memo id → the moment (ms) a 稍后 asked to be announced again. */
  later: Record<string, number>;
}

export interface MemoNotice {
  id: string;
  text: string;
  at: string | null;
  fragmentId: string | null;
}

const AT_PATTERN = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/;

/** The local moment a memo falls due: its minute, or the start of its day; null without a day. */
export function memoDueAt(at: string | null | undefined): number | null {
  const m = at ? AT_PATTERN.exec(at) : null;
  if (!m) return null;
  const [year, month, day, hour, minute] = [m[1], m[2], m[3], m[4] ?? "0", m[5] ?? "0"].map(Number);
  const due = new Date(year, month - 1, day, hour, minute);
  return Number.isNaN(due.getTime()) ? null : due.getTime();
}

export function parseReminderLog(text: string | null): ReminderLog {
  try {
    const raw = text ? JSON.parse(text) : null;
    const announced = Array.isArray(raw?.announced) ? raw.announced.filter((id: unknown): id is string => typeof id === "string") : [];
    const later: Record<string, number> = {};
    if (raw?.later && typeof raw.later === "object" && !Array.isArray(raw.later))
      for (const [id, when] of Object.entries(raw.later)) if (typeof when === "number" && Number.isFinite(when)) later[id] = when;
    return { announced, later };
  } catch {
    return { announced: [], later: {} };
  }
}

/** The memos to announce now, in list order. */
export function memosToAnnounce(list: readonly Memo[], log: ReminderLog, now: number): Memo[] {
  const announced = new Set(log.announced);
  return list.filter((memo) => {
    const again = log.later[memo.id];
    if (again !== undefined) return again <= now;
    if (announced.has(memo.id)) return false;
    const due = memoDueAt(memo.at);
    return due !== null && due <= now;
  });
}

/** Milliseconds until the next memo falls due or a 稍后 ends, at most the re-check period. */
export function nextCheckIn(list: readonly Memo[], log: ReminderLog, now: number): number {
  const announced = new Set(log.announced);
  let next = now + RECHECK_AT_MOST_MS;
  for (const memo of list) {
    const again = log.later[memo.id];
    const when = again !== undefined ? again : announced.has(memo.id) ? null : memoDueAt(memo.at);
    if (when !== null && when > now) next = Math.min(next, when);
  }
  return Math.max(0, next - now);
}

/** The log once these memos are announced. */
export function markAnnounced(log: ReminderLog, ids: readonly string[]): ReminderLog {
  const fresh = new Set(ids);
  const announced = [...log.announced.filter((id) => !fresh.has(id)), ...ids].slice(-REMEMBERED_AT_MOST);
  const later = { ...log.later };
  for (const id of ids) delete later[id];
  return { announced, later };
}

export function noticeOf(memo: Memo): MemoNotice {
  return { id: memo.id, text: memo.what.trim() || FALLBACK_TEXT, at: memo.at ?? null, fragmentId: memo.fragmentId ?? null };
}

const readLog = () => parseReminderLog(readKey(REMINDER_LOG_KEY));
const writeLog = (log: ReminderLog) => writeKey(REMINDER_LOG_KEY, JSON.stringify(log));

// Browser version.

function browserNotifications(): typeof Notification | undefined {
  return typeof Notification === "function" ? Notification : undefined;
}

/**
 * Asks for the page's Notification permission, once: only while the browser has not been told
 * either way, and never inside the shell (which notifies by itself).
 */
export function askNotificationPermission(): void {
  const api = browserNotifications();
  if (hasBridge() || !api || api.permission !== "default") return;
  void Promise.resolve(api.requestPermission()).catch(() => undefined);
}

function openMemo(notice: Pick<MemoNotice, "fragmentId">): void {
  if (notice.fragmentId) firePageEvent(OPEN_FRAGMENT_EVENT, notice.fragmentId);
}

/** Shows the notice; false when nothing could show it (it stays unannounced). */
function announce(notice: MemoNotice): boolean {
  if (hasBridge()) {
    void emitBridge(NOTIFY_MEMO_EVENT, notice);
    return true;
  }
  const api = browserNotifications();
  if (!api || api.permission !== "granted") return false;
  try {
    const shown = new api(notice.text, { body: notice.at ?? "", tag: `memo-${notice.id}` });
    shown.onclick = () => {
      window.focus();
      openMemo(notice);
      shown.close();
    };
    return true;
  } catch {
    return false;
  }
}

// The Main page's watch.

let timer: unknown;
let installed: Array<() => void> | undefined;

/** Announces what is due now and sets the timer for the next one. */
export function checkReminders(): void {
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  const now = env.now();
  let log = readLog();
  const due = memosToAnnounce(memos, log, now);
  if (due.length > 0) {
    const shown = due.map(noticeOf).filter((notice) => announce(notice));
    if (shown.length > 0) {
      log = markAnnounced(log, shown.map((n) => n.id));
      // A log the store refuses would announce again at every check: then this page stops.
      if (!writeLog(log)) return;
    }
  }
  timer = env.setTimeout(checkReminders, Math.max(1000, nextCheckIn(memos, log, env.now())));
}

/** What the shell's notification buttons and a click on it ask for. */
export function answerMemoAction(payload: unknown): void {
  if (!payload || typeof payload !== "object") return;
  const { id, action } = payload as { id?: unknown; action?: unknown };
  if (typeof id !== "string" || !id) return;
  const memo = memos.find((m) => m.id === id);
  if (action === "done") {
    removeMemo(id);
    void deleteMemo(id);
  } else if (action === "later") {
    const log = readLog();
    writeLog({ ...log, later: { ...log.later, [id]: env.now() + SNOOZE_MS } });
    checkReminders();
  } else if (action === "open" && memo) {
    openMemo(noticeOf(memo));
  }
}

/** Starts the watch on the Main page: at once, on every change of the memos, and on its timer. */
export function installReminders(): void {
  if (installed) return;
  const offs: Array<() => void> = (installed = []);
  let known = "";
  offs.push(
    subscribeCollections(() => {
      const now = memos.map((m) => `${m.id}\u0000${m.at ?? ""}`).join("\u0001");
      if (now === known) return;
      known = now;
      checkReminders();
    }),
  );
  if (hasBridge()) void listenBridge<unknown>(MEMO_ACTION_EVENT, answerMemoAction).then((off) => offs.push(off));
  checkReminders();
}

/** Tests: stop the watch. */
export function resetReminders(): void {
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  for (const off of installed ?? []) off();
  installed = undefined;
}
