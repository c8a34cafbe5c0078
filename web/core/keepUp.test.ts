import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRuntime } from "./env";
import { installKeepUp, keepUpTimes, KEEP_UP_MS, SETTLE_MS } from "./keepUp";
import { pollTick, stopPoller } from "./poller";
import { syncNow } from "./sync";
import { entities, entityHistories, fragments, subscribeCollections, topics, type Fragment } from "./records";
import { freshCore, fragment, scriptedFetch, type FakeAnswer, type FakeRequest, type QuotaStore } from "./testkit";

let store: QuotaStore;
let visible: boolean;
let uninstall: (() => void) | undefined;

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 10, 13, 12, 0) });
  visible = true;
  store = freshCore({ now: () => Date.now(), isVisible: () => visible });
  store.setItem("zorv.token", "tok");
});
afterEach(() => {
  uninstall?.();
  uninstall = undefined;
  stopPoller();
  vi.useRealTimers();
});

/** A service whose derived lists grow as its lines finish. */
function service() {
  const state = {
    pending: [] as string[],
    remote: [] as Fragment[],
    topics: [] as object[],
    topicsAnswer: undefined as FakeAnswer | undefined,
  };
  const svc = scriptedFetch((req: FakeRequest) => {
    const path = req.path;
    if (path === "/api/fragments/pending") return { body: { fragments: state.pending.map((id) => ({ id })), reminders: [] } };
    if (path === "/api/fragments?limit=2000") return { body: state.remote };
    if (path === "/api/topics") return state.topicsAnswer ?? { body: state.topics };
    if (path === "/api/entities") return { body: [{ id: "e1", displayName: "老王", type: "person", mentionCount: 3, lastMentionAt: "2026-11-13T11:00:00.000Z", aliases: [], pendingMergeCandidates: [] }] };
    if (path.startsWith("/api/entities/")) return { body: { entityId: "e1", phases: [], gaps: [] } };
    if (path === "/api/insights") return { body: { enabled: false, items: [] } };
    if (path === "/api/usage") return { body: { period: "", byTask: [], limit: 0, throttled: false, lastBatchLog: "" } };
    if (["/api/folders", "/api/digests", "/api/memos"].includes(path)) return { body: [] };
    return { body: {} };
  });
  setRuntime({ fetch: svc.fetch });
  const reads = (p: string) => svc.calls.filter((c) => c.path === p).length;
  return { state, reads };
}

const topic = (name: string, memberCount: number) => ({ id: `t-${name}`, name, displayName: null, memberCount, lastActiveAt: "", events: [] });

describe("views keep up", () => {
  it("reads the derived collections again once the lines the poller saw finish have settled, once per burst", async () => {
    const svc = service();
    fragments.push(fragment({ id: "a", state: "processing" }), fragment({ id: "b", state: "processing" }));
    svc.state.pending = ["b"];
    svc.state.remote = [fragment({ id: "a", category: "工作", state: "ready" }), fragment({ id: "b", state: "processing" })];
    svc.state.topics = [topic("工作", 1)];
    uninstall = installKeepUp({ everyMs: KEEP_UP_MS, settleMs: SETTLE_MS });
    const redraws = vi.fn();
    const stop = subscribeCollections(redraws);

    await pollTick();
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    expect(svc.reads("/api/topics")).toBe(0);
    svc.state.pending = [];
    svc.state.remote[1] = fragment({ id: "b", category: "工作", state: "ready" });
    svc.state.topics = [topic("工作", 2)];
    await pollTick(); // the burst goes on: the wait starts again
    await vi.advanceTimersByTimeAsync(SETTLE_MS - 1);
    expect(svc.reads("/api/topics")).toBe(0);
    stopPoller();
    const fragmentReads = svc.reads("/api/fragments?limit=2000");
    await vi.advanceTimersByTimeAsync(1);
    expect(svc.reads("/api/topics")).toBe(1);
    expect(topics.map((t) => [t.name, t.memberCount])).toEqual([["工作", 2]]);
    expect(entities.map((e) => e.id)).toEqual(["e1"]);
    expect(entityHistories.e1).toBeTruthy();
    expect(svc.reads("/api/fragments?limit=2000")).toBe(fragmentReads); // the poller merged those already
    expect(redraws).toHaveBeenCalled();
    stop();
  });

  it("changes nothing when one derived read fails or answers out of shape", async () => {
    const svc = service();
    topics.push(topic("旧", 4) as never);
    fragments.push(fragment({ id: "a", state: "processing" }));
    svc.state.remote = [fragment({ id: "a", category: "工作", state: "ready" })];
    uninstall = installKeepUp({ everyMs: KEEP_UP_MS, settleMs: SETTLE_MS });
    for (const answer of [{ status: 500, body: { error: "坏了" } }, { body: { topics: [] } }] as FakeAnswer[]) {
      svc.state.topicsAnswer = answer;
      fragments[0].state = "processing";
      await pollTick();
      await vi.advanceTimersByTimeAsync(SETTLE_MS);
      expect(topics.map((t) => t.name)).toEqual(["旧"]);
      expect(entities).toEqual([]);
    }
  });

  it("pulls everything again at most every few minutes while the page is visible, and not while hidden", async () => {
    const svc = service();
    uninstall = installKeepUp({ everyMs: 60_000, settleMs: SETTLE_MS });
    await vi.advanceTimersByTimeAsync(59_999);
    expect(svc.reads("/api/fragments?limit=2000")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(svc.reads("/api/fragments?limit=2000")).toBe(1);
    expect(svc.reads("/api/topics")).toBe(1);

    visible = false;
    await vi.advanceTimersByTimeAsync(180_000);
    expect(svc.reads("/api/fragments?limit=2000")).toBe(1);
    visible = true;
    document.dispatchEvent(new Event("visibilitychange")); // jsdom keeps "visible": the page comes back into view
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.reads("/api/fragments?limit=2000")).toBe(2);
  });

  it("takes a pull that just happened as fresh: the next one waits its full interval", async () => {
    const svc = service();
    uninstall = installKeepUp({ everyMs: 60_000, settleMs: SETTLE_MS });
    await vi.advanceTimersByTimeAsync(30_000);
    syncNow(); // 立即同步
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.reads("/api/fragments?limit=2000")).toBe(1);
    await vi.advanceTimersByTimeAsync(30_000); // the interval fires, but the last pull is 30 s old
    expect(svc.reads("/api/fragments?limit=2000")).toBe(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(svc.reads("/api/fragments?limit=2000")).toBe(2);
  });

  it.each([
    [undefined, { everyMs: KEEP_UP_MS, settleMs: SETTLE_MS }],
    [{ keepUpMs: 2000, keepUpSettleMs: 100 }, { everyMs: 2000, settleMs: 100 }],
    [{ keepUpMs: 0, keepUpSettleMs: "fast" }, { everyMs: KEEP_UP_MS, settleMs: SETTLE_MS }],
    [{ keepUpMs: -5 }, { everyMs: KEEP_UP_MS, settleMs: SETTLE_MS }],
  ])("timings from %j", (config, times) => {
    expect(keepUpTimes(config)).toEqual(times);
  });
});
