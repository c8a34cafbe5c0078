import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRuntime } from "./env";
import {
  DEEP_WAIT_MS, allowAsk, answerAsk, currentAsk, deepWait, dismissAsk, isPolling, pickAsk, pollTick, readMemoAsks, startPoller,
  stopPoller,
} from "./poller";
import { fragments, memos, subscribeFragments, type Fragment, type OutboxStatus, type Reminder } from "./records";
import { freshCore, fragment, scriptedFetch, type FakeAnswer, type FakeRequest, type QuotaStore } from "./testkit";

let store: QuotaStore;
let statuses: OutboxStatus[];

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 10, 13, 12, 0) });
  store = freshCore({ now: () => Date.now() });
  store.setItem("zorv.token", "tok");
  statuses = [];
  subscribeFragments((s) => statuses.push(s));
});
afterEach(() => {
  stopPoller();
  vi.useRealTimers();
});

/** The service as the poller sees it: the pending list and the full list, editable between ticks. */
function service() {
  const state = {
    pending: [] as string[],
    reminders: [] as Reminder[],
    remote: [] as Fragment[],
    pendingAnswer: undefined as FakeAnswer | undefined,
  };
  const svc = scriptedFetch((req: FakeRequest) => {
    if (req.path === "/api/fragments/pending") {
      return state.pendingAnswer ?? { body: { fragments: state.pending.map((id) => ({ id })), reminders: state.reminders } };
    }
    if (req.path === "/api/fragments?limit=2000") return { body: state.remote };
    if (req.path === "/api/memos") return { body: { id: "m1", fragmentId: req.body.fragmentId, at: req.body.at, what: req.body.what } };
    return { body: {} };
  });
  setRuntime({ fetch: svc.fetch });
  const fullReads = () => svc.calls.filter((c) => c.path === "/api/fragments?limit=2000").length;
  return { state, calls: svc.calls, fullReads };
}

describe("polling", () => {
  it("starts only with a token; a tick without one stops it", async () => {
    store.removeItem("zorv.token");
    startPoller();
    expect(isPolling()).toBe(false);
    store.setItem("zorv.token", "tok");
    startPoller();
    expect(isPolling()).toBe(true);
    store.removeItem("zorv.token");
    await pollTick();
    expect(isPolling()).toBe(false);
  });

  it("copies a finished fragment with deep in, then stops", async () => {
    const svc = service();
    const local = fragment({ id: "f1", state: "processing" });
    fragments.push(local);
    svc.state.pending = ["f1"];
    startPoller();
    await vi.advanceTimersByTimeAsync(3000);
    expect(isPolling()).toBe(true);
    svc.state.pending = [];
    svc.state.remote = [{ ...local, state: "ready", summary: "总结", deep: { title: "a·b", nature: "n", style: "温和", memoSuppressed: false } }];
    await vi.advanceTimersByTimeAsync(3000);
    expect(fragments[0]).toBe(local);
    expect(local).toMatchObject({ state: "ready", summary: "总结" });
    expect(statuses.at(-1)).toMatchObject({ kind: "ok" });
    expect(isPolling()).toBe(false);
  });

  it("does not wait for deep after the rule engine", async () => {
    const svc = service();
    fragments.push(fragment({ id: "f1", state: "processing" }));
    svc.state.remote = [fragment({ id: "f1", state: "ready", modelVersion: "rule-engine-v1" })];
    await pollTick();
    expect(fragments[0].state).toBe("ready");
    expect(deepWait.size).toBe(0);
    expect(isPolling()).toBe(false);
  });

  it("waits for deep from another model on every tick, at most 25 seconds", async () => {
    const svc = service();
    fragments.push(fragment({ id: "f1", state: "processing" }));
    svc.state.remote = [fragment({ id: "f1", state: "ready", modelVersion: "gpt-x" })];
    await pollTick();
    expect(isPolling()).toBe(true);
    const readsAfterFirst = svc.fullReads();
    await vi.advanceTimersByTimeAsync(DEEP_WAIT_MS - 1000);
    const ticks = Math.floor((DEEP_WAIT_MS - 1000) / 3000);
    expect(svc.fullReads() - readsAfterFirst).toBe(ticks);
    await vi.advanceTimersByTimeAsync(3000);
    expect(isPolling()).toBe(false);
    expect(deepWait.size).toBe(0);
  });

  it("stops waiting once deep arrives", async () => {
    const svc = service();
    fragments.push(fragment({ id: "f1", state: "processing" }));
    svc.state.remote = [fragment({ id: "f1", state: "ready", modelVersion: "m" })];
    await pollTick();
    svc.state.remote = [fragment({ id: "f1", state: "ready", modelVersion: "m", deep: { title: "t", nature: "n", style: "s", memoSuppressed: false } })];
    await vi.advanceTimersByTimeAsync(3000);
    expect(fragments[0].deep?.title).toBe("t");
    await vi.advanceTimersByTimeAsync(3000);
    expect(isPolling()).toBe(false);
  });

  it.each([
    { name: "401 stops the poller", answer: { status: 401, body: {} }, polling: false },
    { name: "500 leaves the timer running", answer: { status: 500, body: {} }, polling: true },
    { name: "a network failure leaves the timer running", answer: new TypeError("offline"), polling: true },
  ])("$name", async ({ answer, polling }) => {
    const svc = service();
    svc.state.pendingAnswer = answer;
    fragments.push(fragment({ id: "f1", state: "processing" }));
    startPoller();
    await vi.advanceTimersByTimeAsync(3000);
    expect(isPolling()).toBe(polling);
  });

  it("a fragment that stays processing keeps polling every 3 seconds; placeholders do not", async () => {
    const svc = service();
    fragments.push(fragment({ id: "local-c1", state: "processing" }));
    await pollTick();
    expect(isPolling()).toBe(false);
    fragments.push(fragment({ id: "f2", state: "processing" }));
    svc.state.pending = ["f2"];
    await pollTick();
    const before = svc.calls.length;
    await vi.advanceTimersByTimeAsync(9000);
    expect(svc.calls.length - before).toBe(3);
    expect(isPolling()).toBe(true);
  });

  it("a record the service still lists as processing is left alone", async () => {
    const svc = service();
    const local = fragment({ id: "f1", state: "processing", summary: "旧" });
    fragments.push(local);
    svc.state.remote = [{ ...local, summary: "新", state: "processing" }];
    await pollTick(); // not in the pending list, but the full list still says processing
    expect(local.summary).toBe("旧");
  });
});

describe("reminder ask", () => {
  const reminder = (fragmentId: string, over: Partial<Reminder> = {}): Reminder => ({ fragmentId, confidence: "high", what: "开会", ...over });

  it.each([
    { name: "low confidence is never offered", list: [reminder("a", { confidence: "low" })], ask: null },
    { name: "the last eligible one is offered", list: [reminder("a"), reminder("b", { what: "交报告" }), reminder("c", { confidence: "low" })], ask: { fragmentId: "b", what: "交报告" } },
    { name: "empty what and empty content", list: [reminder("empty", { what: "" })], ask: { fragmentId: "empty", what: "记下的事" } },
    { name: "no what: the first 20 characters", list: [reminder("long", { what: null })], ask: { fragmentId: "long", what: "一二三四五六七八九十一二三四五六七八九十" } },
    { name: "unknown fragment without what", list: [reminder("nowhere", { what: undefined })], ask: { fragmentId: "nowhere", what: "记下的事" } },
    { name: "suppressed fragment", list: [reminder("quiet")], ask: null },
  ])("$name", ({ list, ask }) => {
    fragments.push(
      fragment({ id: "empty", content: "" }),
      fragment({ id: "long", content: "一二三四五六七八九十一二三四五六七八九十多余" }),
      fragment({ id: "quiet", deep: { title: "", nature: "", style: "", memoSuppressed: true } }),
    );
    expect(pickAsk(list)).toBe(ask !== null);
    if (ask) expect(currentAsk()).toMatchObject(ask);
    else expect(currentAsk()).toBeNull();
  });

  it("keeps the current ask until it ends; a dismissed fragment is not offered again", () => {
    expect(pickAsk([reminder("a", { at: "2026-11-14" })])).toBe(true);
    expect(pickAsk([reminder("b")])).toBe(false);
    dismissAsk();
    expect(statuses.at(-1)).toEqual({ kind: "ok", ask: null });
    expect(pickAsk([reminder("a")])).toBe(false);
    expect(pickAsk([reminder("a"), reminder("b")])).toBe(true);
    expect(currentAsk()?.fragmentId).toBe("b");
  });

  it("a tick ends an ask the service no longer lists (it may return) or whose fragment became suppressed (it may not)", async () => {
    const svc = service();
    const f = fragment({ id: "a" });
    fragments.push(f);
    svc.state.reminders = [reminder("a")];
    await pollTick();
    expect(statuses.at(-1)).toMatchObject({ kind: "ok", ask: { fragmentId: "a" } });
    svc.state.reminders = [];
    await pollTick();
    expect(currentAsk()).toBeNull();
    svc.state.reminders = [reminder("a")];
    await pollTick();
    expect(currentAsk()?.fragmentId).toBe("a");
    f.deep = { title: "", nature: "", style: "", memoSuppressed: true };
    await pollTick();
    expect(currentAsk()).toBeNull();
    f.deep = null;
    await pollTick();
    expect(currentAsk()).toBeNull();
  });

  it("three different asks per day; the last counted one again is free; a new day starts over", () => {
    process.env.TZ = "UTC";
    expect(["a", "b", "c"].map(allowAsk)).toEqual([true, true, true]);
    expect(allowAsk("d")).toBe(false);
    expect(allowAsk("c")).toBe(true);
    expect(readMemoAsks()).toEqual({ date: "2026-11-13", n: 3, lastId: "c" });
    vi.setSystemTime(Date.UTC(2026, 10, 13, 23, 59, 59, 999));
    expect(allowAsk("d")).toBe(false);
    vi.setSystemTime(Date.UTC(2026, 10, 14, 0, 0));
    expect(allowAsk("d")).toBe(true);
    expect(readMemoAsks()).toEqual({ date: "2026-11-14", n: 1, lastId: "d" });
  });

  it.each([
    { text: "nope", read: { date: "", n: 0, lastId: null } },
    { text: "[1]", read: { date: "", n: 0, lastId: null } },
    { text: '{"date":"2026-11-13","n":"5","lastId":""}', read: { date: "2026-11-13", n: 0, lastId: null } },
  ])("reads MemoAsks $text", ({ text, read }) => {
    store.setItem("zorv.memoAsks", text);
    expect(readMemoAsks()).toEqual(read);
  });

  it.each([
    { accept: true, field: "reminder-accept", memo: true },
    { accept: false, field: "reminder-reject", memo: false },
  ])("answering accept=$accept", async ({ accept, field, memo }) => {
    const svc = service();
    pickAsk([reminder("a", { at: "2026-11-20" })]);
    await answerAsk(currentAsk()!, accept);
    expect(currentAsk()).toBeNull();
    expect(memos.length > 0).toBe(memo);
    if (memo) expect(memos[0]).toMatchObject({ fragmentId: "a", at: "2026-11-20", what: "开会" });
    const correction = svc.calls.find((c) => c.path === "/api/fragments/a/corrections");
    expect(correction?.body).toEqual({ field, note: "开会" });
  });

  it("a failed correction after an answer is ignored", async () => {
    setRuntime({ fetch: scriptedFetch(() => ({ status: 500, body: {} })).fetch });
    pickAsk([reminder("a")]);
    await expect(answerAsk(currentAsk()!, true)).resolves.toBeUndefined();
    expect(memos).toEqual([]);
  });
});
