// Memos that announce themselves: when a memo falls due (its day, or its minute when it has a
// time) the Main page asks for one notification, from the shell (a system notification with
// 完成 and 稍后) or, in a browser, through the page's Notification permission.
//
// Once per account: before showing, the page claims the memo's due moment on the service, and
// only the first device of the account to claim it (the desktop shell or a browser) shows it; a
// 稍后 is a new due moment, so it announces once more. Without an answer (offline, signed out)
// the page goes by what it announced itself and shows the memo: a reminder shown twice is better
// than one never shown. Its claim is sent later, so a device that has not announced yet stays
// quiet. What this page announced is stored under `zorv.memoReminders`, so nothing is announced
// twice across restarts, and memos that fell due while nothing ran are announced once at start.
//
// Views may use: OPEN_FRAGMENT_EVENT, askNotificationPermission.

import { claimAnnouncement, deleteMemo, type AnnounceClaim } from "./api";
import { emitBridge, hasBridge, listenBridge } from "./bridge";
import { getDeviceId } from "./credentials";
import { env, firePageEvent, readKey, writeKey } from "./env";
import { memos } from "./collections";
import { removeMemo } from "./localEdits";
import { subscribeCollections } from "./notifications";
import type { Memo } from "./recordTypes";
import { BridgeEvent, PageEvent } from "./events";

export const REMINDER_LOG_KEY = "zorv.memoReminders";
/** Page → shell: show this memo's notification. */
export const NOTIFY_MEMO_EVENT = BridgeEvent.notifyMemo;
/** Shell → page: the user answered a memo's notification. */
export const MEMO_ACTION_EVENT = BridgeEvent.memoAction;
/** In-page: open the detail of a fragment (detail: its id). */
export const OPEN_FRAGMENT_EVENT = PageEvent.openFragment;

export const SNOOZE_MS = 60 * 60 * 1000;
// Re-check at least this often, so a clock change or a sleeping machine is caught up with.
const RECHECK_AT_MOST_MS = 60 * 1000;
// Announced ids are kept, oldest dropped first, beyond any memo list the service sends.
const REMEMBERED_AT_MOST = 2000;
// Claims owed to the service after an offline announcement, oldest dropped first.
const UNCLAIMED_AT_MOST = 200;
const FALLBACK_TEXT = "记下的事";

export interface ReminderLog {
  /** Ids of memos already announced, oldest first. */
  announced: string[];
  /** Memo id → the moment (ms) a 稍后 asked to be announced again. */
  later: Record<string, number>;
  /** Announced without the service's answer: claims still to send. */
  unclaimed?: DueClaim[];
}

/** One due moment of a memo, as the service keys its claims. */
export interface DueClaim {
  id: string;
  due: string;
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
    const unclaimed = Array.isArray(raw?.unclaimed)
      ? raw.unclaimed.filter((c: unknown): c is DueClaim => {
          const claim = c as Partial<DueClaim> | null;
          return typeof claim?.id === "string" && typeof claim.due === "string";
        })
      : [];
    return unclaimed.length > 0 ? { announced, later, unclaimed } : { announced, later };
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

/**
 * The key of the moment a memo is announced for: the end of its 稍后, or its own `at` (the same
 * text on every device of the account, whatever their zones).
 */
export function dueKeyOf(memo: Pick<Memo, "id" | "at">, log: ReminderLog): string {
  const again = log.later[memo.id];
  return again !== undefined ? `later ${new Date(again).toISOString()}` : (memo.at ?? "");
}

/** The log once these memos are announced (or left to the device that claimed them first). */
export function markAnnounced(log: ReminderLog, ids: readonly string[], owed: readonly DueClaim[] = []): ReminderLog {
  const fresh = new Set(ids);
  const announced = [...log.announced.filter((id) => !fresh.has(id)), ...ids].slice(-REMEMBERED_AT_MOST);
  const later = { ...log.later };
  for (const id of ids) delete later[id];
  const unclaimed = [...(log.unclaimed ?? []), ...owed].slice(-UNCLAIMED_AT_MOST);
  return unclaimed.length > 0 ? { announced, later, unclaimed } : { announced, later };
}

/** The log without the owed claims the service has now heard. */
export function markClaimed(log: ReminderLog, sent: readonly DueClaim[]): ReminderLog {
  const done = new Set(sent.map((c) => `${c.id}\u0000${c.due}`));
  const unclaimed = (log.unclaimed ?? []).filter((c) => !done.has(`${c.id}\u0000${c.due}`));
  const { unclaimed: _, ...rest } = log;
  return unclaimed.length > 0 ? { ...rest, unclaimed } : rest;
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

/** Whether this page can show a notice at all (else nothing is claimed, and it waits). */
function canAnnounce(): boolean {
  return hasBridge() || browserNotifications()?.permission === "granted";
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
// A store that refuses the log would announce again at every check: then this page stops.
let stopped = false;
// Memos whose claim is on its way, so a check meanwhile does not ask twice.
const asking = new Set<string>();
let sendingOwed = false;

function updateLog(change: (log: ReminderLog) => ReminderLog): boolean {
  if (writeLog(change(readLog()))) return true;
  stopped = true;
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  return false;
}

/** Whether a claim's answer lets this page show the memo. */
const showsAfter = (claim: AnnounceClaim) => claim === "first" || claim === "unreachable";

/** Claims the memo's due moment, shows it when this device is the one, and records the outcome. */
async function settle(memo: Memo, due: string): Promise<void> {
  const claim = await claimAnnouncement(memo.id, due, getDeviceId());
  if (stopped) return;
  // The memo may have been done or moved while the claim was on its way.
  const current = memos.find((m) => m.id === memo.id);
  if (!current || dueKeyOf(current, readLog()) !== due) return;
  if (showsAfter(claim) && !announce(noticeOf(current))) return;
  updateLog((log) => markAnnounced(log, [memo.id], claim === "unreachable" ? [{ id: memo.id, due }] : []));
}

/** Sends the claims owed since an offline announcement; those the service heard are dropped. */
async function sendOwed(): Promise<void> {
  const owed = readLog().unclaimed ?? [];
  if (sendingOwed || owed.length === 0) return;
  sendingOwed = true;
  try {
    const heard: DueClaim[] = [];
    for (const claim of owed) {
      const answer = await claimAnnouncement(claim.id, claim.due, getDeviceId());
      if (answer === "unreachable") break;
      heard.push(claim);
    }
    if (heard.length > 0 && !stopped) updateLog((log) => markClaimed(log, heard));
  } finally {
    sendingOwed = false;
  }
}

/** Announces what is due now (after its claim) and sets the timer for the next one. */
export function checkReminders(): void {
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  if (stopped) return;
  const log = readLog();
  if (canAnnounce()) {
    for (const memo of memosToAnnounce(memos, log, env.now())) {
      if (asking.has(memo.id)) continue;
      asking.add(memo.id);
      void settle(memo, dueKeyOf(memo, log)).finally(() => asking.delete(memo.id));
    }
  }
  void sendOwed();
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
    if (updateLog((log) => ({ ...log, later: { ...log.later, [id]: env.now() + SNOOZE_MS } }))) checkReminders();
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
  // Back online: the claims owed since an offline announcement go out at once.
  if (typeof window !== "undefined") {
    window.addEventListener("online", checkReminders);
    offs.push(() => window.removeEventListener("online", checkReminders));
  }
  checkReminders();
}

/** Tests: stop the watch. */
export function resetReminders(): void {
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  stopped = false;
  asking.clear();
  sendingOwed = false;
  for (const off of installed ?? []) off();
  installed = undefined;
}
