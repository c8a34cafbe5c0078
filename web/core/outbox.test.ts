import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { env, setRuntime } from "./env";
import {
  accepted, drainOutbox, enqueueCapture, installMainListeners, localStatus, mergeOutbox, outboxOverview, readOutbox,
  removeOutboxItem, restoreOutboxItem, resubmitItem, retryRejected, subscribeOutbox, unsavedOutboxItems, writeOutbox,
  type OutboxItem,
} from "./outbox";
import { isPolling } from "./poller";
import { HYDRATED_EVENT, fragments, replaceList, subscribeFragments, type OutboxStatus } from "./records";
import { freshCore, fragment, scriptedFetch, type FakeAnswer, type FakeRequest, type QuotaStore } from "./testkit";

let store: QuotaStore;
let statuses: OutboxStatus[];

beforeEach(() => {
  store = freshCore();
  statuses = [];
  subscribeFragments((s) => statuses.push(s));
});
afterEach(() => {
  vi.useRealTimers();
  setRuntime({ bridge: () => undefined });
});

const signIn = (label = "a@b.cn") => {
  store.setItem("zorv.token", "tok");
  store.setItem("zorv.email", label);
};

const acceptAnswer = (req: FakeRequest, over = {}): FakeAnswer => ({
  body: { fragment: fragment({ id: "s-" + req.body.clientId, clientId: req.body.clientId, content: req.body.content, ...over }) },
});

/** The capture endpoint answered by `answer`; other reads answer empty. */
function service(answer: (req: FakeRequest, n: number) => FakeAnswer | Promise<FakeAnswer> = (r) => acceptAnswer(r)) {
  const submitted: string[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const svc = scriptedFetch(async (req) => {
    if (req.method === "POST" && req.path === "/api/fragments") {
      submitted.push(req.body.content);
      maxInFlight = Math.max(maxInFlight, ++inFlight);
      try {
        return await answer(req, submitted.length);
      } finally {
        inFlight--;
      }
    }
    if (req.path === "/api/fragments/pending") return { body: { fragments: [], reminders: [] } };
    return { body: [] };
  });
  setRuntime({ fetch: svc.fetch });
  return { submitted, maxInFlight: () => maxInFlight, calls: svc.calls };
}

async function drained() {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
}

describe("queueing", () => {
  it.each(["", "   ", "\n\t "])("queues nothing for %j", async (text) => {
    const svc = service();
    signIn();
    enqueueCapture(text);
    await drained();
    expect(store.getItem("zorv.outbox")).toBeNull();
    expect(fragments).toHaveLength(0);
    expect(svc.calls).toHaveLength(0);
  });

  it("stores the trimmed line, shows a placeholder in front at once", () => {
    signIn();
    service(() => new Promise(() => {}));
    fragments.push(fragment({ id: "old" }));
    enqueueCapture("  买牛奶 \n");
    const [item] = readOutbox();
    expect(item).toMatchObject({ content: "买牛奶", email: "a@b.cn", tries: 0 });
    expect(item.clientId).toMatch(/^c[0-9a-z]+$/);
    expect(item.capturedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(fragments[0]).toEqual({
      id: "local-" + item.clientId, clientId: item.clientId, content: "买牛奶", contentHash: "h-" + item.clientId,
      mediaType: "text", capturedAt: item.capturedAt, ingestedAt: item.capturedAt, channel: "hotkey", isTruncated: false,
      state: "processing", tags: [], entityRefs: [], aiGenerated: false, processLocation: "cloud",
    });
    expect(fragments[1].id).toBe("old");
    expect(statuses[0]).toEqual({ kind: "ok", ask: null });
    expect(localStatus(fragments[0].id)).toBe("waiting");
  });

  it("submits lines in queue order, one at a time; accepted fragments take their placeholders' places", async () => {
    signIn();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const svc = service(async (req) => (await gate, acceptAnswer(req)));
    enqueueCapture("一");
    enqueueCapture("二");
    enqueueCapture("三");
    expect(fragments.map((f) => f.content)).toEqual(["三", "二", "一"]);
    release();
    await drained();
    expect(svc.submitted).toEqual(["一", "二", "三"]);
    expect(svc.maxInFlight()).toBe(1);
    expect(fragments.map((f) => f.id.slice(0, 2))).toEqual(["s-", "s-", "s-"]);
    expect(fragments.map((f) => f.content)).toEqual(["三", "二", "一"]);
    expect(readOutbox()).toEqual([]);
  });

  it("an accepted fragment takes the very position of its placeholder", async () => {
    signIn();
    service();
    writeOutbox([{ clientId: "c1", content: "中间那条", capturedAt: "t", email: "a@b.cn", tries: 0 }]);
    replaceList(fragments, [fragment({ id: "front" }), fragment({ id: "local-c1", clientId: "c1" }), fragment({ id: "back" })]);
    await drainOutbox();
    expect(fragments.map((f) => f.id)).toEqual(["front", "s-c1", "back"]);
  });

  it("a line queued during a pass goes out in the follow-up pass", async () => {
    signIn();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const svc = service(async (req, n) => (n === 1 ? (await gate, acceptAnswer(req)) : acceptAnswer(req)));
    enqueueCapture("先");
    await drained();
    enqueueCapture("后");
    expect(svc.submitted).toEqual(["先"]);
    release();
    await drained();
    expect(svc.submitted).toEqual(["先", "后"]);
    expect(readOutbox()).toEqual([]);
  });

  it("an accepted fragment still processing starts the poller", async () => {
    signIn();
    service((req) => acceptAnswer(req, { state: "processing" }));
    enqueueCapture("x");
    await drained();
    expect(isPolling()).toBe(true);
  });
});

describe("failure classes", () => {
  it.each([
    { name: "401", answer: { status: 401, body: { error: "登录过期" } }, kind: "no-auth", error: "登录过期", endsPass: true },
    { name: "408", answer: { status: 408, body: {} }, kind: "sync-fail", error: "HTTP 408", endsPass: true },
    { name: "429", answer: { status: 429, body: {} }, kind: "sync-fail", error: "HTTP 429", endsPass: true },
    { name: "502", answer: { status: 502, raw: "Bad Gateway" }, kind: "sync-fail", error: "HTTP 502", endsPass: true },
    { name: "200 without fragment", answer: { body: { ok: true } }, kind: "sync-fail", error: "HTTP 200", endsPass: true },
    { name: "network error", answer: new TypeError("Failed to fetch"), kind: "sync-fail", error: "网络不通", endsPass: true },
    { name: "422", answer: { status: 422, body: { error: "内容不合规" } }, kind: "ok", error: "内容不合规", endsPass: false },
  ])("$name", async ({ answer, kind, error, endsPass }) => {
    signIn();
    writeOutbox([
      { clientId: "c1", content: "一", capturedAt: "t1", email: "a@b.cn", tries: 2 },
      { clientId: "c2", content: "二", capturedAt: "t2", email: "a@b.cn", tries: 0 },
    ]);
    const svc = service((req) => (req.body.clientId === "c1" ? answer : acceptAnswer(req)));
    await drainOutbox();
    const first = readOutbox().find((i) => i.clientId === "c1")!;
    expect(first).toMatchObject({ tries: 3, lastError: error });
    if (kind === "ok") {
      expect(first.rejected).toBe(error);
      expect(svc.submitted).toEqual(["一", "二"]);
      expect(statuses[0]).toMatchObject({ kind: "ok" });
      expect(localStatus("local-c1")).toBe("rejected");
    } else {
      expect(first.rejected).toBeUndefined();
      expect(svc.submitted).toEqual(endsPass ? ["一"] : ["一", "二"]);
      expect(statuses.at(-1)).toEqual({ kind, pending: 2 });
    }
  });

  it("a refused item is skipped until retryRejected, which keeps its record of tries", async () => {
    signIn();
    let refuse = true;
    const svc = service((req) => (refuse ? { status: 422, body: { error: "不行" } } : acceptAnswer(req)));
    enqueueCapture("x");
    await drained();
    await drainOutbox();
    expect(svc.submitted).toEqual(["x"]);
    refuse = false;
    const before = readOutbox()[0];
    retryRejected();
    expect(readOutbox()[0]).toEqual({ ...before, rejected: undefined });
    expect("rejected" in readOutbox()[0]).toBe(false);
    await drained();
    expect(svc.submitted).toEqual(["x", "x"]);
    expect(readOutbox()).toEqual([]);
  });
});

describe("accounts", () => {
  it("a line queued while signed out waits with no-auth and goes out under the next account", async () => {
    const svc = service();
    enqueueCapture("匿名");
    await drained();
    expect(svc.calls).toHaveLength(0);
    expect(statuses.at(-1)).toEqual({ kind: "no-auth", pending: 1 });
    expect(localStatus(fragments[0].id)).toBe("waiting");
    signIn("c@d.cn");
    await drainOutbox();
    expect(svc.submitted).toEqual(["匿名"]);
  });

  it("items of another account are neither shown, submitted nor counted", async () => {
    signIn("a@b.cn");
    writeOutbox([
      { clientId: "other", content: "别人的", capturedAt: "t", email: "x@y.cn", tries: 0 },
      { clientId: "mine", content: "我的", capturedAt: "t", email: "a@b.cn", tries: 0 },
    ]);
    mergeOutbox();
    expect(fragments.map((f) => f.id)).toEqual(["local-mine"]);
    const svc = service(() => ({ status: 503, body: {} }));
    await drainOutbox();
    expect(svc.submitted).toEqual(["我的"]);
    expect(statuses.at(-1)).toEqual({ kind: "sync-fail", pending: 1 });
    expect(readOutbox().map((i) => i.clientId)).toEqual(["other", "mine"]);
  });
});

describe("reconciliation", () => {
  const item = (clientId: string, email = "a@b.cn"): OutboxItem => ({ clientId, content: clientId, capturedAt: "t", email, tries: 0 });

  it("puts back placeholders a pull dropped, drops items the service already holds, removes orphans", () => {
    signIn();
    writeOutbox([item("c1"), item("c2"), item("c3", "x@y.cn")]);
    replaceList(fragments, [fragment({ id: "s9", clientId: "c2" }), fragment({ id: "local-gone" }), fragment({ id: "s8" })]);
    mergeOutbox();
    expect(fragments.map((f) => f.id)).toEqual(["local-c1", "s9", "s8"]);
    expect(readOutbox().map((i) => i.clientId)).toEqual(["c1", "c3"]);
    expect(statuses).toEqual([{ kind: "ok", ask: null }]);
    mergeOutbox();
    expect(statuses).toHaveLength(1);
  });

  it("the accepted map bridges until a pull lists the fragment, then forgets it", async () => {
    signIn();
    service();
    enqueueCapture("新的");
    await drained();
    const id = fragments[0].id;
    expect(accepted.size).toBe(1);
    replaceList(fragments, [fragment({ id: "older" })]);
    mergeOutbox();
    expect(fragments.map((f) => f.id)).toEqual([id, "older"]);
    replaceList(fragments, [fragment({ id, clientId: fragments[0].clientId! }), fragment({ id: "older" })]);
    mergeOutbox();
    expect(accepted.size).toBe(0);
    expect(fragments.map((f) => f.id)).toEqual([id, "older"]);
  });

  it("an item dropped by a reconciliation during a pass is not lost or duplicated in the list", async () => {
    signIn();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    service(async (req) => (await gate, acceptAnswer(req)));
    enqueueCapture("一");
    const clientId = readOutbox()[0].clientId;
    replaceList(fragments, [fragment({ id: "s-" + clientId, clientId })]);
    mergeOutbox();
    expect(readOutbox()).toEqual([]);
    release();
    await drained();
    expect(fragments.map((f) => f.id)).toEqual(["s-" + clientId]);
  });

  it.each([
    { name: "damaged text", text: "{not json", ids: [] },
    { name: "not a list", text: '{"clientId":"c1"}', ids: [] },
    { name: "malformed elements", text: '[{"clientId":"c1","content":"a"},{"clientId":2,"content":"b"},null,{"clientId":"c3"}]', ids: ["c1"] },
  ])("reads an Outbox with $name", ({ text, ids }) => {
    store.setItem("zorv.outbox", text);
    expect(readOutbox().map((i) => i.clientId)).toEqual(ids);
  });

  it.each([
    { id: "s1", status: null },
    { id: "local-unknown", status: "waiting" },
  ])("localStatus($id)", ({ id, status }) => {
    expect(localStatus(id)).toBe(status);
  });
});

describe("when the store refuses the Outbox", () => {
  it("keeps the capture in memory and in the list, says so, submits it, and stores it once there is room", async () => {
    signIn();
    let up = false;
    const svc = service((req) => (up ? acceptAnswer(req) : new TypeError("Failed to fetch")));
    enqueueCapture("先存好的");
    await drained();
    store.quota = [...store.map].reduce((n, [k, v]) => n + k.length + v.length, 0) + 10;

    enqueueCapture("存不下的一行");
    const clientId = readOutbox()[1].clientId;
    expect(JSON.parse(store.getItem("zorv.outbox")!)).toHaveLength(1);
    expect(unsavedOutboxItems().map((i) => i.content)).toEqual(["存不下的一行"]);
    expect(statuses.at(-1)).toEqual({ kind: "ok", ask: null, unsaved: 1 });

    mergeOutbox(); // a reconciliation must not throw the only copy away
    expect(fragments.map((f) => f.id)).toContain("local-" + clientId);
    expect(localStatus("local-" + clientId)).toBe("waiting");
    await drained();
    // The delivery failure still shows; the store-full count rides along instead of replacing it.
    expect(statuses.at(-1)).toEqual({ kind: "sync-fail", pending: 2, unsaved: 1 });

    store.quota = Infinity;
    enqueueCapture("第三行");
    expect(JSON.parse(store.getItem("zorv.outbox")!).map((i: OutboxItem) => i.content)).toEqual(["先存好的", "存不下的一行", "第三行"]);
    expect(unsavedOutboxItems()).toEqual([]);

    await drained();
    up = true;
    await drainOutbox();
    expect(svc.submitted.slice(-3)).toEqual(["先存好的", "存不下的一行", "第三行"]);
    expect(readOutbox()).toEqual([]);
  });

  it("an unsaved capture is delivered while the store stays full", async () => {
    signIn();
    store.quota = 0;
    const svc = service();
    enqueueCapture("只在内存里");
    await drained();
    expect(svc.submitted).toEqual(["只在内存里"]);
    expect(readOutbox()).toEqual([]);
    expect(unsavedOutboxItems()).toEqual([]);
    expect(statuses.at(-1)).toEqual({ kind: "ok", ask: null });
  });
});

describe("Main page listeners", () => {
  it("hydration merges, notifies, drains and polls; installing twice does nothing", async () => {
    signIn();
    const svc = service();
    writeOutbox([{ clientId: "c1", content: "待发", capturedAt: "t", email: "", tries: 0 }]);
    installMainListeners();
    installMainListeners();
    expect(fragments.map((f) => f.id)).toEqual(["local-c1"]);
    await drained();
    const posts = () => svc.calls.filter((c) => c.method === "POST").length;
    expect(posts()).toBe(0);
    replaceList(fragments, []);
    window.dispatchEvent(new Event(HYDRATED_EVENT));
    expect(fragments.map((f) => f.id)).toEqual(["local-c1"]);
    await drained();
    expect(posts()).toBe(1);
    expect(svc.calls.filter((c) => c.path === "/api/fragments/pending")).toHaveLength(1);
  });

  it("drains every 60 seconds and when the network comes back", async () => {
    vi.useFakeTimers();
    signIn();
    let online = () => {};
    setRuntime({ onOnline: (fn) => ((online = fn), () => {}) });
    const svc = service(() => new TypeError("offline"));
    writeOutbox([{ clientId: "c1", content: "x", capturedAt: "t", email: "", tries: 0 }]);
    installMainListeners();
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.submitted).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(60000);
    expect(svc.submitted).toHaveLength(1);
    online();
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.submitted).toHaveLength(2);
  });

  it("inside the shell, a zorv:captured bridge event queues its line", async () => {
    signIn();
    service(() => new Promise(() => {}));
    const handlers: Record<string, (e: { payload: unknown }) => void> = {};
    setRuntime({ bridge: () => ({
      emit: async () => {},
      listen: async (name, handler) => ((handlers[name] = handler), () => {}),
    }) });
    installMainListeners();
    await drained();
    handlers["zorv:captured"]({ payload: " 桥上来的 " });
    expect(readOutbox().map((i) => i.content)).toEqual(["桥上来的"]);
  });

  it("outside the shell, no bridge listener is installed", () => {
    expect(env.bridge()).toBeUndefined();
    expect(() => installMainListeners()).not.toThrow();
  });
});

describe("the Outbox view's operations", () => {
  const item = (clientId: string, over: Partial<OutboxItem> = {}): OutboxItem => ({
    clientId, content: `内容${clientId}`, capturedAt: `2026-12-15T0${clientId.length}:00:00.000Z`, email: "a@b.cn", tries: 0, ...over,
  });

  it("overview: the current account's items in order, the unsaved ones, the one being sent, others as a count", async () => {
    signIn();
    let release!: () => void;
    service(async (req) => (await new Promise<void>((r) => (release = r)), acceptAnswer(req)));
    writeOutbox([item("a"), item("x", { email: "other@b.cn" }), item("b", { email: "" }), item("y", { email: "third@b.cn" })]);
    store.quota = [...store.map].reduce((n, [k, v]) => n + k.length + v.length, 0);
    enqueueCapture("存不下");
    const overview = outboxOverview();
    expect(overview.items.map((i) => i.content)).toEqual(["内容a", "内容b", "存不下"]);
    expect([...overview.unsaved]).toEqual([overview.items[2].clientId]);
    expect(overview.sending).toBe("a");
    expect(overview.otherAccounts).toBe(2);
    release();
  });

  it("remove and undo: the item and its placeholder go, then come back in place and are sent once", async () => {
    signIn();
    let up = false;
    const svc = service((req) => (up ? acceptAnswer(req) : new TypeError("Failed to fetch")));
    for (const line of ["一", "二", "三"]) enqueueCapture(line);
    await drained();
    const changes = vi.fn();
    subscribeOutbox(changes);
    const second = readOutbox()[1];
    const removed = removeOutboxItem(second.clientId)!;
    expect(changes).toHaveBeenCalled();
    expect(readOutbox().map((i) => i.content)).toEqual(["一", "三"]);
    expect(fragments.map((f) => f.content)).toEqual(["三", "一"]);
    expect(removeOutboxItem(second.clientId)).toBeNull();

    up = true;
    restoreOutboxItem(removed);
    expect(fragments.map((f) => f.content).sort()).toEqual(["一", "三", "二"].sort());
    await drained();
    expect(svc.submitted.filter((c) => c === "二")).toEqual(["二"]);
    expect(svc.submitted.slice(-3)).toEqual(["一", "二", "三"]);
    expect(readOutbox()).toEqual([]);
  });

  it("an item whose submission waits for its answer cannot be removed", async () => {
    signIn();
    service(() => new Promise(() => {}));
    enqueueCapture("路上");
    const [waiting] = readOutbox();
    expect(outboxOverview().sending).toBe(waiting.clientId);
    expect(removeOutboxItem(waiting.clientId)).toBeNull();
    expect(readOutbox()).toHaveLength(1);
  });

  it("resubmitting one refused item leaves the other refusals marked", async () => {
    signIn();
    const svc = service((req) => (req.body.content === "内容b" ? acceptAnswer(req) : { status: 422, body: { error: "太长了" } }));
    writeOutbox([item("a", { rejected: "太长了", tries: 1 }), item("b", { rejected: "太长了", tries: 1 })]);
    resubmitItem("b");
    await drained();
    expect(svc.submitted).toEqual(["内容b"]);
    expect(readOutbox()).toEqual([item("a", { rejected: "太长了", tries: 1 })]);
  });
});
