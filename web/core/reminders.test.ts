import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRuntime } from "./env";
import { answerAsk } from "./poller";
import { appendMemo, memos, type Memo } from "./records";
import {
  answerMemoAction,
  installReminders,
  markAnnounced,
  MEMO_ACTION_EVENT,
  memoDueAt,
  memosToAnnounce,
  nextCheckIn,
  NOTIFY_MEMO_EVENT,
  OPEN_FRAGMENT_EVENT,
  parseReminderLog,
  REMINDER_LOG_KEY,
  SNOOZE_MS,
  type ReminderLog,
} from "./reminders";
import { freshCore, scriptedFetch, type QuotaStore } from "./testkit";

const local = (y: number, mo: number, d: number, h = 0, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const memo = (id: string, at: string | null, what = `memo ${id}`): Memo => ({ id, at, what, fragmentId: `frag-${id}` });
const empty: ReminderLog = { announced: [], later: {} };
/** Lets the claims on their way come back (fetch and its answer are promises). */
const settled = async () => {
  for (let k = 0; k < 5; k++) await vi.advanceTimersByTimeAsync(0);
};

describe("when a memo is due", () => {
  it.each<[string | null | undefined, number | null]>([
    ["2027-01-03 09:30", local(2027, 1, 3, 9, 30)],
    ["2027-01-03", local(2027, 1, 3)],
    ["2027-01-03T18:05", local(2027, 1, 3, 18, 5)],
    [null, null],
    [undefined, null],
    ["", null],
    ["下周", null],
  ])("%s → %s", (at, due) => expect(memoDueAt(at)).toBe(due));

  const now = local(2027, 1, 3, 10, 0);
  it("announces what fell due, once, and what a 稍后 brings back when its hour is up", () => {
    const list = [memo("a", "2027-01-03 09:59"), memo("b", "2027-01-03"), memo("c", "2027-01-03 10:01"), memo("d", null), memo("e", "2026-12-30")];
    expect(memosToAnnounce(list, empty, now).map((m) => m.id)).toEqual(["a", "b", "e"]);
    const log = markAnnounced(empty, ["a", "b", "e"]);
    expect(memosToAnnounce(list, log, now)).toEqual([]);
    const snoozed = { ...log, later: { a: now + SNOOZE_MS } };
    expect(memosToAnnounce(list, snoozed, now + SNOOZE_MS - 1).map((m) => m.id)).toEqual(["c"]);
    expect(memosToAnnounce(list, snoozed, now + SNOOZE_MS).map((m) => m.id)).toEqual(["a", "c"]);
    expect(markAnnounced(snoozed, ["a"]).later).toEqual({});
  });

  it("waits until the next due moment, at most a minute", () => {
    expect(nextCheckIn([memo("c", "2027-01-03 10:01")], empty, now)).toBe(60_000);
    expect(nextCheckIn([memo("c", "2027-01-03 10:01")], empty, now + 20_000)).toBe(40_000);
    expect(nextCheckIn([memo("c", "2027-01-03 10:01")], markAnnounced(empty, ["c"]), now + 20_000)).toBe(60_000);
    expect(nextCheckIn([], { announced: [], later: { x: now + 5000 } }, now)).toBe(60_000);
    expect(nextCheckIn([memo("x", null)], { announced: ["x"], later: { x: now + 5000 } }, now)).toBe(5000);
  });

  it.each<[string | null, ReminderLog]>([
    [null, empty],
    ["not json", empty],
    ['{"announced":["a",3],"later":{"a":5,"b":"x"}}', { announced: ["a"], later: { a: 5 } }],
    ['{"later":[1]}', empty],
  ])("reads the log %s", (text, log) => expect(parseReminderLog(text)).toEqual(log));
});

describe("the Main page's watch", () => {
  let store: QuotaStore;
  let emit: ReturnType<typeof vi.fn>;
  let actionHandler: ((event: { payload: unknown }) => void) | undefined;
  let service: ReturnType<typeof scriptedFetch>;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 0, 3, 10, 0, 0));
    service = scriptedFetch(() => ({ body: {} }));
    store = freshCore({ fetch: service.fetch, now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as never) });
    store.setItem("zorv.token", "tok");
    emit = vi.fn(async () => {});
    actionHandler = undefined;
    const bridge = {
      emit: emit as (name: string, payload: unknown) => Promise<void>,
      listen: async (name: string, handler: (event: { payload: unknown }) => void) => {
        if (name === MEMO_ACTION_EVENT) actionHandler = handler;
        return () => {};
      },
    };
    setRuntime({ bridge: () => bridge });
  });
  afterEach(() => {
    setRuntime({ bridge: () => undefined });
    vi.useRealTimers();
  });

  const notices = () => emit.mock.calls.filter(([name]) => name === NOTIFY_MEMO_EVENT).map(([, payload]) => payload);

  it("asks the shell once for a memo that fell due before the start and once for one that falls due later", async () => {
    memos.push(memo("old", "2027-01-02"), memo("soon", "2027-01-03 10:01", "  "), memo("later", "2027-01-04"));
    installReminders();
    await settled();
    expect(notices()).toEqual([{ id: "old", text: "memo old", at: "2027-01-02", fragmentId: "frag-old" }]);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(notices()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(notices()[1]).toEqual({ id: "soon", text: "记下的事", at: "2027-01-03 10:01", fragmentId: "frag-soon" });
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    appendMemo(memo("new", null));
    expect(notices()).toHaveLength(2);
    expect(JSON.parse(store.getItem(REMINDER_LOG_KEY)!).announced).toEqual(["old", "soon"]);
  });

  it("announces nothing again after a restart", () => {
    store.setItem(REMINDER_LOG_KEY, JSON.stringify({ announced: ["old"], later: {} }));
    memos.push(memo("old", "2027-01-02"));
    installReminders();
    expect(notices()).toEqual([]);
  });

  it("完成 deletes the memo on the service, 稍后 brings it back an hour later, a click opens its fragment", async () => {
    memos.push(memo("a", "2027-01-03 09:00"), memo("b", "2027-01-03 09:00"));
    installReminders();
    await vi.waitFor(() => expect(actionHandler).toBeDefined());
    await settled();
    expect(notices()).toHaveLength(2);

    actionHandler!({ payload: { id: "a", action: "done" } });
    expect(memos.map((m) => m.id)).toEqual(["b"]);
    await vi.waitFor(() => expect(service.calls.map((c) => [c.method, c.path])).toContainEqual(["DELETE", "/api/memos/a"]));

    actionHandler!({ payload: { id: "b", action: "later" } });
    await vi.advanceTimersByTimeAsync(SNOOZE_MS - 1000);
    expect(notices()).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(notices()).toHaveLength(3);
    expect(notices()[2]).toMatchObject({ id: "b" });
    await vi.advanceTimersByTimeAsync(SNOOZE_MS);
    expect(notices()).toHaveLength(3);

    const opened = vi.fn();
    const listener = (e: Event) => opened((e as CustomEvent).detail);
    window.addEventListener(OPEN_FRAGMENT_EVENT, listener);
    actionHandler!({ payload: { id: "b", action: "open" } });
    answerMemoAction({ id: 7, action: "done" });
    answerMemoAction(null);
    window.removeEventListener(OPEN_FRAGMENT_EVENT, listener);
    expect(opened.mock.calls).toEqual([["frag-b"]]);
  });
});

describe("one announcement per account", () => {
  type Answer = { status?: number; body?: unknown } | Error;
  let answer: (path: string) => Answer;
  let service: ReturnType<typeof scriptedFetch>;
  let store: QuotaStore;
  let emit: ReturnType<typeof vi.fn>;
  let actionHandler: ((event: { payload: unknown }) => void) | undefined;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 0, 3, 10, 0, 0));
    answer = () => ({ body: { first: true } });
    service = scriptedFetch((req) => answer(req.path));
    store = freshCore({ fetch: service.fetch, now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as never) });
    store.setItem("zorv.token", "tok");
    store.setItem("zorv.device", "device-1");
    emit = vi.fn(async () => {});
    const bridge = {
      emit: emit as (name: string, payload: unknown) => Promise<void>,
      listen: async (name: string, handler: (event: { payload: unknown }) => void) => {
        if (name === MEMO_ACTION_EVENT) actionHandler = handler;
        return () => {};
      },
    };
    setRuntime({ bridge: () => bridge });
  });
  afterEach(() => {
    setRuntime({ bridge: () => undefined });
    vi.useRealTimers();
  });

  const shownIds = () => emit.mock.calls.filter(([name]) => name === NOTIFY_MEMO_EVENT).map(([, p]) => (p as { id: string }).id);
  const claimsSent = () => service.calls.filter((c) => c.method === "POST" && c.path.endsWith("/announce"));
  const log = () => parseReminderLog(store.getItem(REMINDER_LOG_KEY));

  it.each<[string, Answer, boolean, boolean]>([
    ["first", { body: { first: true } }, true, false],
    ["another device was first", { body: { first: false } }, false, false],
    ["the memo is gone", { status: 404, body: { error: "找不到这条备忘" } }, false, false],
    ["a service without claims", { status: 404, body: { error: "Not Found" } }, true, true],
    ["an answer without first", { body: {} }, true, true],
    ["a failing service", { status: 500, body: { error: "内部错误" } }, true, true],
    ["offline", new TypeError("Failed to fetch"), true, true],
  ])("%s", async (_, reply, shown, owed) => {
    answer = () => reply;
    memos.push(memo("a", "2027-01-03 09:30"));
    installReminders();
    await settled();
    expect(claimsSent().map((c) => [c.path, c.body])).toEqual([["/api/memos/a/announce", { due: "2027-01-03 09:30", device: "device-1" }]]);
    expect(shownIds()).toEqual(shown ? ["a"] : []);
    expect(log().announced).toEqual(["a"]);
    expect(log().unclaimed).toEqual(owed ? [{ id: "a", due: "2027-01-03 09:30" }] : undefined);
  });

  it("sends an owed claim once the service answers, and does not ask again for what was settled", async () => {
    answer = () => new TypeError("Failed to fetch");
    memos.push(memo("a", "2027-01-03 09:30"));
    installReminders();
    await settled();
    expect(shownIds()).toEqual(["a"]);
    answer = () => ({ body: { first: false } });
    await vi.advanceTimersByTimeAsync(60_000);
    await settled();
    expect(claimsSent()).toHaveLength(2);
    expect(log().unclaimed).toBeUndefined();
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(claimsSent()).toHaveLength(2);
    expect(shownIds()).toEqual(["a"]);
  });

  it("稍后 is a moment of its own: claimed again, shown only by the device that wins it", async () => {
    memos.push(memo("a", "2027-01-03 09:30"), memo("b", "2027-01-03 09:30"));
    installReminders();
    await vi.waitFor(() => expect(actionHandler).toBeDefined());
    await settled();
    expect(shownIds()).toEqual(["a", "b"]);
    actionHandler!({ payload: { id: "a", action: "later" } });
    actionHandler!({ payload: { id: "b", action: "later" } });
    answer = (path) => ({ body: { first: path.includes("/a/") } });
    await vi.advanceTimersByTimeAsync(SNOOZE_MS);
    await settled();
    const again = new Date(Date.now()).toISOString();
    expect(claimsSent().slice(2).map((c) => c.body)).toEqual([
      { due: `later ${again}`, device: "device-1" },
      { due: `later ${again}`, device: "device-1" },
    ]);
    expect(shownIds()).toEqual(["a", "b", "a"]);
  });

  it("asks once while a claim is on its way, however often the memos change", async () => {
    let release: (() => void) | undefined;
    service = scriptedFetch(() => new Promise((resolve) => (release = () => resolve({ body: { first: true } }))));
    store = freshCore({ fetch: service.fetch, now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as never) });
    store.setItem("zorv.token", "tok");
    memos.push(memo("a", "2027-01-03 09:30"));
    installReminders();
    appendMemo(memo("c", null));
    appendMemo(memo("d", null));
    await settled();
    expect(claimsSent()).toHaveLength(1);
    release!();
    await settled();
    expect(shownIds()).toEqual(["a"]);
  });
});

describe("the browser version", () => {
  let requestPermission: ReturnType<typeof vi.fn>;
  let shown: Array<{ title: string; options: NotificationOptions }>;
  let permission: NotificationPermission;

  let browserService: ReturnType<typeof scriptedFetch>;
  const claims = () => browserService.calls.filter((c) => c.path.endsWith("/announce")).length;

  beforeEach(() => {
    browserService = scriptedFetch(() => ({ body: { id: "m1", what: "x", at: null } }));
    freshCore({ fetch: browserService.fetch });
    shown = [];
    permission = "default";
    requestPermission = vi.fn(async () => (permission = "granted"));
    class FakeNotification {
      static get permission() {
        return permission;
      }
      static requestPermission = requestPermission;
      onclick: (() => void) | null = null;
      constructor(title: string, options: NotificationOptions) {
        shown.push({ title, options });
      }
      close() {}
    }
    vi.stubGlobal("Notification", FakeNotification);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("asks for the permission when a reminder ask is first accepted, and never on a decline", async () => {
    await answerAsk({ fragmentId: "f1", at: null, what: "x" }, false);
    expect(requestPermission).not.toHaveBeenCalled();
    await answerAsk({ fragmentId: "f1", at: null, what: "x" }, true);
    expect(requestPermission).toHaveBeenCalledTimes(1);
    await answerAsk({ fragmentId: "f2", at: null, what: "y" }, true);
    expect(requestPermission).toHaveBeenCalledTimes(1);
  });

  it("shows a due memo only with the permission, and keeps it for later without", async () => {
    memos.push(memo("a", "2020-01-01", "交房租"));
    installReminders();
    await vi.waitFor(() => expect(claims()).toBe(0));
    expect(shown).toEqual([]);
    permission = "granted";
    memos.push(memo("b", "2020-01-02"));
    appendMemo(memo("c", null));
    await vi.waitFor(() => expect(shown).toHaveLength(2));
    expect(shown.map((s) => s.title)).toEqual(["交房租", "memo b"]);
  });
});
