import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cacheKey } from "./cache";
import { onPageEvent, setRuntime } from "./env";
import {
  HYDRATED_EVENT, SYNC_NOW_EVENT, SYNC_STATE_EVENT, digest, entities, entityHistories, fragments, insights, ledger, memos, topics,
} from "./records";
import {
  installSyncTriggers, isRetrying, pullAll, readSyncState, startSyncRetry, syncNow, writeSyncState, type SyncState,
} from "./sync";
import { freshCore, fragment, scriptedFetch, type FakeAnswer, type FakeRequest, type QuotaStore } from "./testkit";

const entity = (id: string) => ({
  id, displayName: id, type: "person", mentionCount: 1, lastMentionAt: "2026-11-01T00:00:00.000Z", aliases: [], pendingMergeCandidates: [],
});

/** A service with data for every read of the full pull; `override` replaces answers by path. */
function service(override: (req: FakeRequest) => FakeAnswer | undefined = () => undefined) {
  const data: Record<string, unknown> = {
    "/api/fragments?limit=2000": [fragment({ id: "s1" }), fragment({ id: "s2" })],
    "/api/topics": [{ id: "t1", name: "工作", memberCount: 1, lastActiveAt: "x", namingBasis: [], events: [] }],
    "/api/folders": [],
    "/api/entities": Array.from({ length: 10 }, (_, i) => entity(`e${i}`)),
    "/api/digests": [{ id: "d1", periodStart: "2026-10-26" }],
    "/api/insights": { enabled: true, items: [{ id: "i1", body: "b", sourceFragIds: [], compareWindow: { start: "a", end: "b" } }] },
    "/api/usage": { period: "2026-11", byTask: [] },
    "/api/memos": [{ id: "m1", what: "w" }],
  };
  return scriptedFetch((req) => {
    const custom = override(req);
    if (custom) return custom;
    if (req.path in data) return { body: data[req.path] };
    const history = /^\/api\/entities\/(e\d)\/history$/.exec(req.path);
    if (history) return history[1] === "e3" ? { status: 500, body: {} } : { body: { gaps: [], phases: [], generatedAt: history[1] } };
    return { status: 404, body: { error: "no route " + req.path } };
  });
}

let store: QuotaStore;
beforeEach(() => {
  store = freshCore();
});
afterEach(() => {
  vi.useRealTimers();
});
const signIn = () => {
  store.setItem("zorv.token", "tok");
  store.setItem("zorv.email", "a@b.cn");
};

describe("full pull", () => {
  it("without a token ends at once, changes nothing and writes no state", async () => {
    const svc = service();
    setRuntime({ fetch: svc.fetch });
    expect(await pullAll()).toEqual({ ok: true, live: false });
    expect(svc.calls).toHaveLength(0);
    expect(store.getItem("zorv.syncState")).toBeNull();
  });

  it("applies every answer, fetches eight histories, saves the cache and the state", async () => {
    signIn();
    const svc = service();
    setRuntime({ fetch: svc.fetch });
    const order: string[] = [];
    const offs = [
      onPageEvent(HYDRATED_EVENT, () => order.push(`hydrated after ${svc.calls.length} requests`)),
      onPageEvent<SyncState>(SYNC_STATE_EVENT, (s) => order.push(`state ${s.ok}`)),
    ];
    entityHistories.old = { gaps: [], phases: [], generatedAt: "old", modelVersion: "", nextRefreshWhen: "" };
    expect(await pullAll()).toEqual({ ok: true, live: true });
    offs.forEach((off) => off());

    expect(order).toEqual(["hydrated after 8 requests", "state true"]);
    expect(fragments.map((f) => f.id)).toEqual(["s1", "s2"]);
    expect(digest).toMatchObject({ id: "d1", periodStart: "2026-10-26", unsubscribeActionId: "" });
    expect(insights).toHaveLength(1);
    expect(store.getItem("zorv.insights")).toBe("1");
    expect(ledger).toMatchObject({ period: "2026-11", limit: 1, throttled: false });
    expect(memos).toEqual([{ id: "m1", what: "w" }]);
    const historyPaths = svc.calls.map((c) => c.path).filter((p) => p.endsWith("/history"));
    expect(historyPaths).toEqual(["e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7"].map((id) => `/api/entities/${id}/history`));
    expect(Object.keys(entityHistories).sort()).toEqual(["e0", "e1", "e2", "e4", "e5", "e6", "e7", "old"]);
    const cached = JSON.parse(store.getItem(cacheKey())!);
    expect(cached.fragments).toHaveLength(2);
    expect(cached.entityHistories.e7.generatedAt).toBe("e7");
    expect(readSyncState()).toMatchObject({ ok: true });
  });

  it("an empty digest list keeps the digest; missing insight items empty the list", async () => {
    signIn();
    Object.assign(digest, { id: "cached" });
    insights.push({ id: "x", body: "", sourceFragIds: [], compareWindow: { start: "", end: "" } });
    const svc = service((req) =>
      req.path === "/api/digests" ? { body: [] } : req.path === "/api/insights" ? { body: { enabled: false } } : undefined,
    );
    setRuntime({ fetch: svc.fetch });
    await pullAll();
    expect(digest.id).toBe("cached");
    expect(insights).toEqual([]);
    expect(store.getItem("zorv.insights")).toBe("0");
  });

  it.each([
    { name: "a 500 among the eight", answer: { status: 500, body: { error: "坏了" } }, error: "坏了", authExpired: false },
    { name: "401", answer: { status: 401, body: { error: "请重新登录" } }, error: "请重新登录", authExpired: true },
    { name: "401 whose body is not JSON", answer: { status: 401, raw: "nope" }, error: undefined, authExpired: false },
    { name: "a refused connection", answer: new TypeError("Failed to fetch"), error: "网络不通", authExpired: false },
  ])("$name leaves every collection as it was and records the failure", async ({ answer, error, authExpired }) => {
    signIn();
    fragments.push(fragment({ id: "kept" }));
    const svc = service((req) => (req.path === "/api/usage" ? answer : undefined));
    setRuntime({ fetch: svc.fetch });
    const result = await pullAll();
    expect(result).toMatchObject({ ok: false, live: false, authExpired });
    if (error) expect(result.error).toBe(error);
    expect(fragments.map((f) => f.id)).toEqual(["kept"]);
    expect(memos).toEqual([]);
    expect(readSyncState()).toMatchObject({ ok: false, error: result.error });
    expect(store.getItem(cacheKey())).toBeNull();
  });

  it.each([
    { path: "/api/fragments?limit=2000", body: { fragments: [] }, error: "服务器返回的碎片数据格式不对" },
    { path: "/api/fragments?limit=2000", body: [null], error: "服务器返回的碎片数据格式不对" },
    { path: "/api/topics", body: "主题", error: "服务器返回的主题数据格式不对" },
    { path: "/api/folders", body: null, error: "服务器返回的文件夹数据格式不对" },
    { path: "/api/entities", body: {}, error: "服务器返回的实体数据格式不对" },
    { path: "/api/digests", body: { id: "d" }, error: "服务器返回的回礼数据格式不对" },
    { path: "/api/insights", body: { enabled: true, items: {} }, error: "服务器返回的洞察数据格式不对" },
    { path: "/api/insights", body: [], error: "服务器返回的洞察数据格式不对" },
    { path: "/api/usage", body: [1], error: "服务器返回的用量数据格式不对" },
    { path: "/api/memos", body: 7, error: "服务器返回的备忘数据格式不对" },
  ])("a malformed answer from $path ($body) applies none of the eight", async ({ path, body, error }) => {
    signIn();
    fragments.push(fragment({ id: "kept" }));
    Object.assign(digest, { id: "cached" });
    const svc = service((req) => (req.path === path ? { body } : undefined));
    setRuntime({ fetch: svc.fetch });
    let hydrated = 0;
    const off = onPageEvent(HYDRATED_EVENT, () => hydrated++);
    const result = await pullAll();
    off();
    expect(result).toEqual({ ok: false, live: false, error, authExpired: false });
    expect(fragments.map((f) => f.id)).toEqual(["kept"]);
    expect([topics.length, entities.length, insights.length, memos.length, digest.id, ledger.period]).toEqual([0, 0, 0, 0, "cached", ""]);
    expect(store.getItem("zorv.insights")).toBeNull();
    expect(hydrated).toBe(0);
    expect(readSyncState()).toMatchObject({ ok: false, error });
  });

  it("is single-flight: callers during a pull share it; the next call starts a new one", async () => {
    signIn();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const svc = service();
    setRuntime({ fetch: async (input, init) => (await gate, svc.fetch(input, init)) });
    const a = pullAll();
    const b = pullAll();
    expect(b).toBe(a);
    release();
    await Promise.all([a, b]);
    expect(svc.calls.filter((c) => c.path === "/api/topics")).toHaveLength(1);
    await pullAll();
    expect(svc.calls.filter((c) => c.path === "/api/topics")).toHaveLength(2);
  });
});

describe("sync state", () => {
  it.each([
    { text: null, value: null },
    { text: "nope", value: null },
    { text: '{"ok":true}', value: null },
    { text: '{"at":"2026-11-01T00:00:00.000Z","ok":false,"error":"x"}', value: { at: "2026-11-01T00:00:00.000Z", ok: false, error: "x" } },
  ])("reads $text", ({ text, value }) => {
    if (text) store.setItem("zorv.syncState", text);
    expect(readSyncState()).toEqual(value);
  });

  it("announces the state even when storing it fails", () => {
    store.quota = 0;
    const seen: SyncState[] = [];
    const off = onPageEvent<SyncState>(SYNC_STATE_EVENT, (s) => seen.push(s));
    writeSyncState({ at: "t", ok: true });
    off();
    expect(seen).toEqual([{ at: "t", ok: true }]);
  });
});

describe("retry scheduler", () => {
  /** Fake clock; an unreachable service; yields the clock times of each pull's first read. */
  function unreachable() {
    vi.useFakeTimers({ now: 1_000_000 });
    setRuntime({ now: () => Date.now() });
    signIn();
    const starts: number[] = [];
    const svc = scriptedFetch((req) => {
      if (req.path.startsWith("/api/fragments")) starts.push(Date.now() - 1_000_000);
      return new TypeError("Failed to fetch");
    });
    setRuntime({ fetch: svc.fetch });
    return starts;
  }

  it("backs off 5, 15, 45, 120 and then every 300 seconds after a start with delay 0", async () => {
    const starts = unreachable();
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(1_200_000);
    expect(starts).toEqual([0, 5000, 20000, 65000, 185000, 485000, 785000, 1085000]);
    expect(isRetrying()).toBe(true);
  });

  it("a start with delay 5000 (boot without cache) waits first", async () => {
    const starts = unreachable();
    startSyncRetry(5000);
    await vi.advanceTimersByTimeAsync(70000);
    expect(starts).toEqual([5000, 10000, 25000, 70000]);
  });

  it("a second start while retrying does nothing", async () => {
    const starts = unreachable();
    startSyncRetry(0);
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(4999);
    expect(starts).toEqual([0]);
  });

  it("sync now resets the back-off and runs at once", async () => {
    const starts = unreachable();
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(21000); // attempts at 0, 5000, 20000; next due at 65000
    syncNow();
    await vi.advanceTimersByTimeAsync(5000);
    expect(starts).toEqual([0, 5000, 20000, 21000, 26000]);
  });

  it("a sync request while an attempt waits for its pull starts no second pull", async () => {
    vi.useFakeTimers({ now: 0 });
    signIn();
    let fail!: () => void;
    const gate = new Promise<void>((r) => (fail = r));
    let pulls = 0;
    setRuntime({
      now: () => Date.now(),
      fetch: async (input) => {
        if (String(input).includes("/api/fragments")) pulls++;
        await gate;
        throw new TypeError("Failed to fetch");
      },
    });
    startSyncRetry(0);
    syncNow();
    syncNow();
    expect(pulls).toBe(1);
    fail();
    await vi.advanceTimersByTimeAsync(4999);
    expect(pulls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pulls).toBe(2);
  });

  it("a malformed answer is a failed attempt: the scheduler backs off and then applies a sound answer", async () => {
    vi.useFakeTimers({ now: 0 });
    setRuntime({ now: () => Date.now() });
    signIn();
    let malformed = true;
    const starts: number[] = [];
    const svc = service((req) => {
      if (req.path.startsWith("/api/fragments")) starts.push(Date.now());
      return malformed && req.path === "/api/memos" ? { body: { memos: [] } } : undefined;
    });
    setRuntime({ fetch: svc.fetch });
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(20000);
    expect(starts).toEqual([0, 5000, 20000]);
    expect(isRetrying()).toBe(true);
    expect(fragments).toEqual([]);
    malformed = false;
    await vi.advanceTimersByTimeAsync(45000);
    expect(starts).toEqual([0, 5000, 20000, 65000]);
    expect(isRetrying()).toBe(false);
    expect(fragments.map((f) => f.id)).toEqual(["s1", "s2"]);
  });

  it("a live pull stops the scheduler", async () => {
    vi.useFakeTimers();
    signIn();
    const svc = service();
    setRuntime({ fetch: svc.fetch });
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(10);
    expect(isRetrying()).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("an expired login clears the credentials, keeps everything else and reloads", async () => {
    vi.useFakeTimers();
    signIn();
    store.setItem("zorv.outbox", "[]");
    store.setItem(cacheKey(), "{}");
    const reload = vi.fn();
    setRuntime({ reload, fetch: scriptedFetch(() => ({ status: 401, body: { error: "过期" } })).fetch });
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(10);
    expect(reload).toHaveBeenCalledOnce();
    expect(store.getItem("zorv.token")).toBeNull();
    expect(store.getItem("zorv.email")).toBeNull();
    expect(store.getItem("zorv.outbox")).toBe("[]");
    expect(store.getItem("zorv.cache.v1:a@b.cn")).toBe("{}");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("without a token the result is not live and is retried on the schedule", async () => {
    vi.useFakeTimers();
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(10);
    expect(isRetrying()).toBe(true);
    expect(vi.getTimerCount()).toBe(1);
  });
});

describe("triggers", () => {
  function harness() {
    vi.useFakeTimers({ now: 10_000_000 });
    signIn();
    const fire = { online: () => {}, visible: () => {} };
    let pulls = 0;
    let reachable = true;
    const svc = service();
    setRuntime({
      now: () => Date.now(),
      onOnline: (fn) => ((fire.online = fn), () => {}),
      onVisible: (fn) => ((fire.visible = fn), () => {}),
      fetch: (input, init) => {
        if (String(input).includes("/api/fragments")) pulls++;
        return reachable ? svc.fetch(input, init) : Promise.reject(new TypeError("offline"));
      },
    });
    const off = installSyncTriggers();
    return { fire, pulls: () => pulls, setReachable: (v: boolean) => (reachable = v), off };
  }

  it("network back: pulls when never live yet, not again within five minutes of a live pull, then again", async () => {
    const h = harness();
    h.fire.online();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.pulls()).toBe(1);
    await vi.advanceTimersByTimeAsync(299_000);
    h.fire.online();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.pulls()).toBe(1);
    await vi.advanceTimersByTimeAsync(2000);
    h.fire.online();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.pulls()).toBe(2);
    h.off();
  });

  it("network back and page visible while retrying: attempt at once", async () => {
    const h = harness();
    h.setReachable(false);
    startSyncRetry(0);
    await vi.advanceTimersByTimeAsync(10);
    h.fire.visible();
    await vi.advanceTimersByTimeAsync(10);
    h.fire.online();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.pulls()).toBe(3);
    h.off();
  });

  it("page visible while idle starts nothing; zorv:sync-now always pulls", async () => {
    const h = harness();
    h.fire.visible();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.pulls()).toBe(0);
    window.dispatchEvent(new Event(SYNC_NOW_EVENT));
    await vi.advanceTimersByTimeAsync(10);
    expect(h.pulls()).toBe(1);
    h.off();
  });
});
