import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bootMain, bootShared, installErrorHandlers, OVERLAY_ID } from "./boot";
import { cacheKey } from "./cache";
import { setRuntime } from "./env";
import { writeOutbox } from "./outboxStore";
import { fragments } from "./records";
import { isRetrying } from "./sync";
import { freshCore, fragment, scriptedFetch, type QuotaStore } from "./testkit";

let store: QuotaStore;
beforeEach(() => {
  store = freshCore();
  document.getElementById(OVERLAY_ID)?.remove();
});
afterEach(() => vi.useRealTimers());

describe("shared start-up", () => {
  it("makes the device id once and never changes it", () => {
    setRuntime({ random: () => 0.123456789 });
    bootShared();
    const id = store.getItem("zorv.device")!;
    expect(id).toBe("web-" + (0.123456789).toString(36).slice(2, 10));
    setRuntime({ random: () => 0.9 });
    bootShared();
    expect(store.getItem("zorv.device")).toBe(id);
  });
});

describe("error overlay", () => {
  beforeEach(() => installErrorHandlers());
  const uncaught = (error: unknown, message = "") =>
    window.dispatchEvent(new ErrorEvent("error", { error, message }));
  const unhandled = (reason: unknown) => window.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason }));
  const overlay = () => document.getElementById(OVERLAY_ID);

  it("an async failure before any error shows nothing", () => {
    unhandled(new Error("later"));
    expect(overlay()).toBeNull();
  });

  it("shows the first error, keeps it for a second, and takes async failures cut to 120 characters", () => {
    uncaught(new Error("第一个"));
    expect(overlay()?.textContent).toBe("页面出错了：第一个");
    expect(overlay()?.parentElement).toBe(document.body);
    expect(overlay()?.style.zIndex).toBe("99999");
    uncaught(new Error("第二个"));
    expect(overlay()?.textContent).toBe("页面出错了：第一个");
    expect(document.querySelectorAll("#" + OVERLAY_ID)).toHaveLength(1);
    unhandled(new Error("x".repeat(200)));
    expect(overlay()?.textContent).toBe("页面出错了：" + "x".repeat(120));
    unhandled("纯文本");
    expect(overlay()?.textContent).toBe("页面出错了：纯文本");
  });

  it.each([
    { error: {}, message: "", text: "页面出错了：未知错误" },
    { error: null, message: "Script error.", text: "页面出错了：Script error." },
  ])("error without a message: $text", ({ error, message, text }) => {
    uncaught(error, message);
    expect(overlay()?.textContent).toBe(text);
  });
});

describe("Main page start", () => {
  function service(up = true) {
    const svc = scriptedFetch((req) => {
      if (!up) return new TypeError("Failed to fetch");
      if (req.path.startsWith("/api/fragments?")) return { body: [fragment({ id: "remote" })] };
      if (req.path === "/api/insights") return { body: { enabled: false } };
      if (req.path === "/api/usage") return { body: {} };
      return { body: [] };
    });
    setRuntime({ fetch: svc.fetch });
    return svc;
  }
  const signIn = () => {
    store.setItem("zorv.token", "tok");
    store.setItem("zorv.email", "a@b.cn");
  };

  it("with a token and a cache: draws from the cache at once, then pulls behind it", async () => {
    signIn();
    store.setItem(cacheKey(), JSON.stringify({ savedAt: "s", fragments: [fragment({ id: "cached" })] }));
    const svc = service();
    const frames: Array<() => void> = [];
    setRuntime({ afterNextFrame: (fn) => void frames.push(fn) });
    const drawn: string[][] = [];
    const state = await bootMain(() => drawn.push(fragments.map((f) => f.id)));
    expect(drawn).toEqual([["cached"]]);
    expect(state).toMatchObject({ phase: "ready", source: "cache" });
    // The pull waits until the drawn board has reached the screen.
    const pulled = () => svc.calls.some((c) => c.path.startsWith("/api/fragments?"));
    expect(pulled()).toBe(false);
    frames.forEach((fn) => fn());
    expect(pulled()).toBe(true);
    await vi.waitFor(() => expect(fragments.map((f) => f.id)).toEqual(["remote"]));
  });

  it("with a cache: a queued capture is in the first draw; its sending and the poller pass wait for the frame", async () => {
    signIn();
    store.setItem(cacheKey(), JSON.stringify({ savedAt: "s", fragments: [fragment({ id: "cached" })] }));
    writeOutbox([{ clientId: "c1", content: "待发", capturedAt: "2026-11-01T09:00:00.000Z", email: "a@b.cn", tries: 0 }]);
    const svc = service();
    const frames: Array<() => void> = [];
    setRuntime({ afterNextFrame: (fn) => void frames.push(fn) });
    const drawn: string[][] = [];
    await bootMain(() => drawn.push(fragments.map((f) => f.id)));
    expect(drawn).toEqual([["local-c1", "cached"]]);
    const sent = () => svc.calls.filter((c) => c.method === "POST" && c.path === "/api/fragments").length;
    const polled = () => svc.calls.filter((c) => c.path === "/api/fragments/pending").length;
    await new Promise((r) => setTimeout(r, 0));
    expect([sent(), polled()]).toEqual([0, 0]);
    frames.forEach((fn) => fn());
    await vi.waitFor(() => expect([sent(), polled()]).toEqual([1, 1]));
  });

  it("once started, a later hydration sends and polls at once", async () => {
    signIn();
    store.setItem(cacheKey(), JSON.stringify({ savedAt: "s", fragments: [fragment({ id: "cached" })] }));
    const svc = service();
    const frames: Array<() => void> = [];
    setRuntime({ afterNextFrame: (fn) => void frames.push(fn) });
    await bootMain(() => undefined);
    frames.forEach((fn) => fn());
    const polled = () => svc.calls.filter((c) => c.path === "/api/fragments/pending").length;
    await vi.waitFor(() => expect(polled()).toBeGreaterThan(0));
    const before = polled();
    window.dispatchEvent(new Event("zorv:hydrated"));
    expect(polled()).toBe(before + 1);
  });

  it("without a cache: pulls first, draws afterwards", async () => {
    signIn();
    service();
    const drawn: string[][] = [];
    const state = await bootMain(() => drawn.push(fragments.map((f) => f.id)));
    expect(drawn).toEqual([["remote"]]);
    expect(state).toMatchObject({ source: "pull", firstPull: { ok: true, live: true } });
    expect(isRetrying()).toBe(false);
  });

  it("without a cache and with the service down: draws after the failure, retries 5 seconds later", async () => {
    vi.useFakeTimers();
    signIn();
    const svc = service(false);
    const draw = vi.fn();
    const state = await bootMain(draw);
    expect(draw).toHaveBeenCalledOnce();
    expect(state.firstPull).toMatchObject({ ok: false, error: "网络不通" });
    const pulls = () => svc.calls.filter((c) => c.path.startsWith("/api/fragments?")).length;
    expect(pulls()).toBe(1);
    await vi.advanceTimersByTimeAsync(4999);
    expect(pulls()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pulls()).toBe(2);
  });

  it("without a token: draws at once for the Login page, sends nothing", async () => {
    const svc = service();
    const draw = vi.fn();
    expect(await bootMain(draw)).toMatchObject({ source: "signed-out" });
    expect(draw).toHaveBeenCalledOnce();
    expect(svc.calls).toHaveLength(0);
    expect(isRetrying()).toBe(false);
  });

  it("a 401 on the first pull without a cache starts no scheduler", async () => {
    signIn();
    setRuntime({ fetch: scriptedFetch(() => ({ status: 401, body: { error: "过期" } })).fetch });
    const state = await bootMain(() => {});
    expect(state.firstPull).toMatchObject({ authExpired: true });
    expect(isRetrying()).toBe(false);
    expect(store.getItem("zorv.token")).toBe("tok");
  });
});
