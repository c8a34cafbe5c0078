// The weekly gift's one notification: when a new digest exists, it is announced at the first
// delivery moment (送达时刻, local weekday and time) after the page first saw it; a moment that
// passed while nothing ran is made up for at the next start. Off (每周回礼) means off. The digest
// announced last is stored under `zorv.giftNotice`, so it is announced once.
//
// Views may use: OPEN_SCREEN_EVENT.

import { emitBridge, hasBridge, listenBridge } from "./bridge";
import { env, firePageEvent, readKey, writeKey } from "./env";
import { onPreferences, readPreferences, type DeliveryTime } from "./preferences";
import { digest } from "./collections";
import { subscribeCollections } from "./notifications";
import { BridgeEvent, PageEvent } from "./events";

export const GIFT_NOTICE_KEY = "zorv.giftNotice";
/** Page → shell: show the weekly gift's notification. */
export const NOTIFY_GIFT_EVENT = BridgeEvent.notifyGift;
/** Shell → page: the gift's notification was clicked. */
export const GIFT_ACTION_EVENT = BridgeEvent.giftAction;
/** In-page: show a screen of the Main page (detail: its id). */
export const OPEN_SCREEN_EVENT = PageEvent.openScreen;

export const GIFT_TITLE = "每周回礼";
export const GIFT_BODY = "这一周的回礼整理好了，点开看看。";
const RECHECK_AT_MOST_MS = 60 * 1000;

export interface GiftNotice {
  /** The digest last seen, when first seen, and whether it was announced. */
  id: string;
  seenAt: number;
  announced: boolean;
}

export function parseGiftNotice(text: string | null): GiftNotice | null {
  try {
    const raw = text ? JSON.parse(text) : null;
    if (!raw || typeof raw.id !== "string" || typeof raw.seenAt !== "number" || typeof raw.announced !== "boolean") return null;
    return { id: raw.id, seenAt: raw.seenAt, announced: raw.announced };
  } catch {
    return null;
  }
}

/** The first delivery moment at or after `from`, in local time. */
export function nextDeliveryMoment(at: DeliveryTime, from: number): number {
  const [hour, minute] = at.time.split(":").map(Number);
  const start = new Date(from);
  for (let days = 0; days <= 7; days++) {
    const candidate = new Date(start.getFullYear(), start.getMonth(), start.getDate() + days, hour, minute);
    if (candidate.getDay() === at.weekday && candidate.getTime() >= from) return candidate.getTime();
  }
  return from; // not reached: one of eight consecutive days has the weekday
}

export type GiftStep = { state: GiftNotice | null; announce: boolean; nextCheckMs: number };

/** What the check does now: the state to keep, whether to announce, when to look again. */
export function giftStep(digestId: string, state: GiftNotice | null, on: boolean, at: DeliveryTime, now: number): GiftStep {
  if (!digestId) return { state, announce: false, nextCheckMs: RECHECK_AT_MOST_MS };
  const current = state && state.id === digestId ? state : { id: digestId, seenAt: now, announced: false };
  if (current.announced || !on) return { state: current, announce: false, nextCheckMs: RECHECK_AT_MOST_MS };
  const due = nextDeliveryMoment(at, current.seenAt);
  if (due <= now) return { state: { ...current, announced: true }, announce: true, nextCheckMs: RECHECK_AT_MOST_MS };
  return { state: current, announce: false, nextCheckMs: Math.min(RECHECK_AT_MOST_MS, due - now) };
}

function announce(digestId: string): boolean {
  if (hasBridge()) {
    void emitBridge(NOTIFY_GIFT_EVENT, { id: digestId, title: GIFT_TITLE, text: GIFT_BODY });
    return true;
  }
  const api = typeof Notification === "function" ? Notification : undefined;
  if (!api || api.permission !== "granted") return false;
  try {
    const shown = new api(GIFT_TITLE, { body: GIFT_BODY, tag: `gift-${digestId}` });
    shown.onclick = () => {
      window.focus();
      firePageEvent(OPEN_SCREEN_EVENT, "digest");
      shown.close();
    };
    return true;
  } catch {
    return false;
  }
}

let timer: unknown;
let installed: Array<() => void> | undefined;

export function checkWeeklyGift(): void {
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  const prefs = readPreferences();
  const before = parseGiftNotice(readKey(GIFT_NOTICE_KEY));
  const step = giftStep(digest.id, before, prefs.weeklyGift, prefs.delivery, env.now());
  let state = step.state;
  // Nothing could show it (a browser without the permission): it stays to be announced.
  if (step.announce && !announce(digest.id)) state = { ...state!, announced: false };
  if (state && JSON.stringify(state) !== JSON.stringify(before) && !writeKey(GIFT_NOTICE_KEY, JSON.stringify(state))) return;
  timer = env.setTimeout(checkWeeklyGift, Math.max(1000, step.nextCheckMs));
}

export function installWeeklyGift(): void {
  if (installed) return;
  const offs: Array<() => void> = (installed = []);
  let known = "";
  offs.push(
    subscribeCollections(() => {
      if (digest.id === known) return;
      known = digest.id;
      checkWeeklyGift();
    }),
    onPreferences(() => checkWeeklyGift()),
  );
  if (hasBridge()) void listenBridge<unknown>(GIFT_ACTION_EVENT, () => firePageEvent(OPEN_SCREEN_EVENT, "digest")).then((off) => offs.push(off));
  checkWeeklyGift();
}

/** Tests: stop the watch. */
export function resetWeeklyGift(): void {
  if (timer !== undefined) env.clearTimeout(timer);
  timer = undefined;
  for (const off of installed ?? []) off();
  installed = undefined;
}
