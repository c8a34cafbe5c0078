import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRuntime } from "./env";
import { writePreferences } from "./preferences";
import { copyFields, digest, notifyCollections } from "./records";
import { freshCore, type QuotaStore } from "./testkit";
import {
  GIFT_ACTION_EVENT,
  GIFT_NOTICE_KEY,
  giftStep,
  installWeeklyGift,
  nextDeliveryMoment,
  NOTIFY_GIFT_EVENT,
  OPEN_SCREEN_EVENT,
} from "./weeklyGift";

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const MONDAY_8 = { weekday: 1, time: "08:00" };
// 2027-01-04 is a Monday.

describe("delivery moments", () => {
  it.each<[string, number, number]>([
    ["a Sunday evening → the Monday after", local(2027, 1, 3, 20, 0), local(2027, 1, 4, 8, 0)],
    ["Monday 08:00 itself", local(2027, 1, 4, 8, 0), local(2027, 1, 4, 8, 0)],
    ["Monday 08:01 → a week later", local(2027, 1, 4, 8, 1), local(2027, 1, 11, 8, 0)],
  ])("%s", (_, from, moment) => expect(nextDeliveryMoment(MONDAY_8, from)).toBe(moment));

  it("Sunday 20:00 from a Monday", () => {
    expect(nextDeliveryMoment({ weekday: 0, time: "20:00" }, local(2027, 1, 4, 9))).toBe(local(2027, 1, 10, 20, 0));
  });

  it("announces a new digest at the first moment after it was seen, once, and never while off", () => {
    const seen = local(2027, 1, 3, 21);
    const first = giftStep("d1", null, true, MONDAY_8, seen);
    expect(first).toMatchObject({ announce: false, state: { id: "d1", seenAt: seen, announced: false } });
    expect(first.nextCheckMs).toBe(60_000);
    expect(giftStep("d1", first.state, true, MONDAY_8, local(2027, 1, 4, 7, 59, )).nextCheckMs).toBe(60_000);
    expect(giftStep("d1", first.state, true, MONDAY_8, local(2027, 1, 4, 7, 59) + 30_000).nextCheckMs).toBe(30_000);
    const due = giftStep("d1", first.state, true, MONDAY_8, local(2027, 1, 4, 8));
    expect(due).toMatchObject({ announce: true, state: { announced: true } });
    expect(giftStep("d1", due.state, true, MONDAY_8, local(2027, 1, 11, 8)).announce).toBe(false);
    // Off: the moment passes without a word, and the digest stays unannounced.
    expect(giftStep("d1", first.state, false, MONDAY_8, local(2027, 1, 4, 8))).toMatchObject({ announce: false, state: { announced: false } });
    // A moment missed while nothing ran is made up for at the next start.
    expect(giftStep("d1", first.state, true, MONDAY_8, local(2027, 1, 6, 12)).announce).toBe(true);
    // A newer digest starts afresh; no digest, nothing.
    expect(giftStep("d2", due.state, true, MONDAY_8, local(2027, 1, 6, 12))).toMatchObject({ announce: false, state: { id: "d2", announced: false } });
    expect(giftStep("", null, true, MONDAY_8, seen)).toMatchObject({ announce: false, state: null });
  });
});

describe("the Main page's gift watch in the shell", () => {
  let store: QuotaStore;
  let emit: ReturnType<typeof vi.fn>;
  let clicked: ((event: { payload: unknown }) => void) | undefined;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 0, 4, 7, 58, 30));
    store = freshCore({ now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as never) });
    emit = vi.fn(async () => {});
    const bridge = {
      emit: emit as (name: string, payload: unknown) => Promise<void>,
      listen: async (name: string, handler: (event: { payload: unknown }) => void) => {
        if (name === GIFT_ACTION_EVENT) clicked = handler;
        return () => {};
      },
    };
    setRuntime({ bridge: () => bridge });
  });
  afterEach(() => {
    setRuntime({ bridge: () => undefined });
    vi.useRealTimers();
  });
  const gifts = () => emit.mock.calls.filter(([name]) => name === NOTIFY_GIFT_EVENT);

  it("says so once at the chosen time, and a click opens 每周回礼", async () => {
    installWeeklyGift();
    copyFields(digest, { id: "d1" });
    notifyCollections();
    await vi.advanceTimersByTimeAsync(89_000);
    expect(gifts()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(gifts()).toEqual([[NOTIFY_GIFT_EVENT, { id: "d1", title: "每周回礼", text: "这一周的回礼整理好了，点开看看。" }]]);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(gifts()).toHaveLength(1);
    expect(JSON.parse(store.getItem(GIFT_NOTICE_KEY)!)).toMatchObject({ id: "d1", announced: true });

    const opened = vi.fn();
    const listener = (e: Event) => opened((e as CustomEvent).detail);
    window.addEventListener(OPEN_SCREEN_EVENT, listener);
    await vi.waitFor(() => expect(clicked).toBeDefined());
    clicked!({ payload: { action: "open" } });
    window.removeEventListener(OPEN_SCREEN_EVENT, listener);
    expect(opened.mock.calls).toEqual([["digest"]]);
  });

  it("stays silent while 每周回礼 is off", async () => {
    writePreferences({ weeklyGift: false });
    copyFields(digest, { id: "d1" });
    installWeeklyGift();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(gifts()).toHaveLength(0);
  });
});
