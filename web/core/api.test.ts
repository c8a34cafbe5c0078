// @vitest-environment node
// The transport and the endpoint operations against a real HTTP server on loopback.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "./api";
import { resolveServiceUrl, DEFAULT_SERVICE_URL } from "./config";
import { env, setRuntime } from "./env";
import { freshCore, type QuotaStore } from "./testkit";

interface Seen {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  body: string;
}

let server: Server;
let base = "";
let seen: Seen[] = [];
let handle: (req: IncomingMessage, res: ServerResponse, body: string) => void;
let store: QuotaStore;

const json = (res: ServerResponse, status: number, value: unknown) => {
  res.writeHead(status, { "content-type": "application/json" });
  res.end(typeof value === "string" ? value : JSON.stringify(value));
};

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      seen.push({ method: req.method!, url: req.url!, headers: req.headers, body });
      handle(req, res, body);
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((r) => server.close(() => r())));

beforeEach(() => {
  seen = [];
  handle = (_req, res) => json(res, 200, { ok: true });
  store = freshCore({ serviceUrl: () => base, fetch: (i, init) => globalThis.fetch(i, init) });
});

const signIn = () => store.setItem("zorv.token", "tok-1");

describe("shared transport", () => {
  it.each([
    { name: "2xx JSON is the result", status: 200, body: { a: 1 }, result: { a: 1 } },
    { name: "error text from the body", status: 500, body: { error: "服务器坏了" }, message: "服务器坏了", code: 500 },
    { name: "JSON without error", status: 404, body: {}, message: "HTTP 404", code: 404 },
    { name: "empty error text", status: 422, body: { error: "" }, message: "HTTP 422", code: 422 },
    { name: "needVerify", status: 403, body: { error: "需要验证", needVerify: true }, message: "需要验证", code: 403, verify: true },
  ])("$name", async ({ status, body, result, message, code, verify }) => {
    handle = (_q, res) => json(res, status, body);
    const call = api.apiRequest("GET", "/api/x");
    if (result) return expect(await call).toEqual(result);
    const err: any = await call.catch((e: any) => e);
    expect(err).toBeInstanceOf(api.ApiError);
    expect(err).toMatchObject({ message, status: code, needVerify: verify ?? false });
  });

  it.each([
    { name: "401 with a body that is not JSON carries no status", status: 401 },
    { name: "200 with a body that is not JSON", status: 200 },
  ])("$name", async ({ status }) => {
    handle = (_q, res) => json(res, status, "<html>gateway</html>");
    const err: any = await api.apiRequest("GET", "/api/x").catch((e: any) => e);
    expect(err).toBeInstanceOf(api.ApiError);
    expect(err.message).toBe("服务器的回答读不懂，请稍后再试");
    expect(err.status).toBeUndefined();
  });

  it("sends the token and content type on every call, login endpoints included", async () => {
    signIn();
    await api.apiRequest("POST", "/api/auth/login", { email: "a" });
    await api.apiRequest("GET", "/api/me");
    for (const s of seen) {
      expect(s.headers.authorization).toBe("Bearer tok-1");
      expect(s.headers["content-type"]).toBe("application/json");
    }
    expect(seen[0].body).toBe('{"email":"a"}');
    expect(seen[1].body).toBe("");
  });

  it("sends no authorization header while signed out", async () => {
    await api.apiRequest("GET", "/api/me");
    expect(seen[0].headers.authorization).toBeUndefined();
  });

  it("aborts when the status has not arrived within the timeout", async () => {
    handle = (_q, res) => setTimeout(() => json(res, 200, {}), 400);
    const err: any = await api.apiRequest("GET", "/api/slow", undefined, 80).catch((e: any) => e);
    expect(err).toBeInstanceOf(api.ApiError);
    expect(err.message).toBe(api.TIMEOUT_MESSAGE);
    expect(err.status).toBeUndefined();
  });

  it("does not cut off a body that is slow after the headers arrived in time", async () => {
    handle = (_q, res) => {
      res.writeHead(200, { "content-type": "application/json" });
      res.write('{"slow":');
      setTimeout(() => res.end("true}"), 2500);
    };
    // The headers leave at once; a limit of 1000 ms leaves room for a busy machine to pass them on.
    expect(await api.apiRequest("GET", "/api/slow-body", undefined, 1000)).toEqual({ slow: true });
  });

  it("names a refused connection 网络不通, without status", async () => {
    const closed = createServer();
    await new Promise<void>((r) => closed.listen(0, "127.0.0.1", r));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((r) => closed.close(() => r()));
    setRuntime({ serviceUrl: () => `http://127.0.0.1:${port}` });
    const err: any = await api.apiRequest("GET", "/api/me", undefined, 5000).catch((e: any) => e);
    expect(err).toBeInstanceOf(api.ApiError);
    expect(err.message).toBe("网络不通");
    expect(err.status).toBeUndefined();
  });

  it.each([
    { suffix: "", path: "/api/me" },
    { suffix: "/", path: "/api/me" },
    { suffix: "//", path: "//api/me" },
  ])("base URL ending in '$suffix' requests $path", async ({ suffix, path }) => {
    setRuntime({ serviceUrl: () => base + suffix });
    await api.apiRequest("GET", "/api/me");
    expect(seen[0].url).toBe(path);
  });
});

describe("endpoint paths", () => {
  it.each([
    { call: () => api.fetchEntityHistory("e/1 x"), url: "/api/entities/e%2F1%20x/history" },
    { call: () => api.fetchTopicBrief("t?1", "2026-W05"), url: "/api/topics/t%3F1/brief?week=2026-W05" },
    { call: () => api.fetchTopicBrief("t1", "a b&c"), url: "/api/topics/t1/brief?week=a%20b%26c" },
    { call: () => api.renameTopic("../me", "新名"), url: "/api/topics/..%2Fme/rename" },
    { call: () => api.endSession("s#2"), url: "/api/me/sessions/s%232" },
    { call: () => api.correctFragment("f1", { field: "summary", newValue: "x" }), url: "/api/fragments/f1/corrections" },
    { call: () => api.fetchFragments(), url: "/api/fragments?limit=2000" },
    { call: () => api.exportData("markdown"), url: "/api/me/export?format=markdown" },
  ])("$url", async ({ call, url }) => {
    await call();
    expect(seen[0].url).toBe(url);
  });
});

describe("capture submission", () => {
  const fragmentBody = { fragment: { id: "f1", clientId: "c1", state: "processing" }, duplicate: true };

  it.each([
    { name: "accepted", status: 200, body: fragmentBody, expected: { ok: true, duplicate: true, reminder: null } },
    { name: "401", status: 401, body: { error: "登录已过期" }, expected: { ok: false, reason: "auth", error: "登录已过期" } },
    { name: "422", status: 422, body: { error: "内容太长" }, expected: { ok: false, reason: "rejected", error: "内容太长" } },
    { name: "400 without error", status: 400, body: {}, expected: { ok: false, reason: "rejected", error: "HTTP 400" } },
    { name: "408", status: 408, body: {}, expected: { ok: false, reason: "network", error: "HTTP 408" } },
    { name: "429", status: 429, body: { error: "太频繁" }, expected: { ok: false, reason: "network", error: "太频繁" } },
    { name: "503 not JSON", status: 503, body: "Service Unavailable", expected: { ok: false, reason: "network", error: "HTTP 503" } },
    { name: "200 without fragment", status: 200, body: { ok: true }, expected: { ok: false, reason: "network", error: "HTTP 200" } },
  ])("$name", async ({ status, body, expected }) => {
    signIn();
    handle = (_q, res) => json(res, status, body);
    const result = await api.submitCapture("一行", "c1", "2026-11-01T08:00:00.000Z");
    expect(result).toMatchObject(expected);
    expect(JSON.parse(seen[0].body)).toEqual({ content: "一行", channel: "hotkey", clientId: "c1", capturedAt: "2026-11-01T08:00:00.000Z" });
    expect(seen[0].headers.authorization).toBe("Bearer tok-1");
  });

  it("yields auth without a request while signed out", async () => {
    expect(await api.submitCapture("x", "c1", "t")).toEqual({ ok: false, reason: "auth", error: "未登录" });
    expect(seen).toHaveLength(0);
  });

  it("its timer covers reading the body too", async () => {
    signIn();
    const realSetTimeout = env.setTimeout;
    setRuntime({ setTimeout: (fn, ms) => realSetTimeout(fn, ms === api.SUBMIT_TIMEOUT_MS ? 100 : ms) });
    handle = (_q, res) => {
      res.writeHead(200, { "content-type": "application/json" });
      res.write('{"fragment":');
      setTimeout(() => res.end('{"id":"f1"}}'), 500);
    };
    const result = await api.submitCapture("x", "c1", "t");
    expect(result).toMatchObject({ ok: false, reason: "network" });
  });

  it("a refused connection is a network failure named 网络不通", async () => {
    signIn();
    setRuntime({ fetch: () => Promise.reject(new TypeError("fetch failed")) });
    expect(await api.submitCapture("x", "c1", "t")).toEqual({ ok: false, reason: "network", error: "网络不通" });
  });

  it("a submission the service never answers fails as a timeout, named as one", async () => {
    signIn();
    vi.useFakeTimers();
    try {
      setRuntime({
        fetch: (_url: RequestInfo | URL, init?: RequestInit) =>
          new Promise<Response>((_resolve, reject) => init?.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")))),
      });
      const result = api.submitCapture("x", "c1", "t");
      await vi.advanceTimersByTimeAsync(api.SUBMIT_TIMEOUT_MS);
      expect(await result).toEqual({ ok: false, reason: "network", error: api.TIMEOUT_MESSAGE });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    [new TypeError("Failed to fetch"), "网络不通"],
    [new TypeError("Load failed"), "网络不通"],
    [new SyntaxError("Unexpected token < in JSON"), "服务器的回答读不懂，请稍后再试"],
    [new Error("Something broke"), "出了点意外，请稍后再试"],
    [new api.ApiError("验证码不对", 400), "验证码不对"],
    [new api.ApiError("HTTP 502", 502), "HTTP 502"],
  ])("failure message of %s in the interface's words: %s", (failure, words) => {
    expect(api.failureMessage(failure)).toBe(words);
  });

  it.each<[unknown, string | undefined, string]>([
    [new Error(""), undefined, "Error"],
    [new Error(""), "操作失败", "操作失败"],
    [{ message: "" }, "读取失败", "读取失败"],
    [new api.ApiError("", 500), "操作失败", "操作失败"],
    [new api.ApiError("验证码不对", 400), "操作失败", "验证码不对"],
    [{ message: "密码不对" }, "操作失败", "密码不对"],
    [new TypeError("Failed to fetch"), "操作失败", "网络不通"],
    ["断了", undefined, "断了"],
  ])("failure message of %o with the fallback %s: %s", (failure, fallback, words) => {
    expect(api.failureMessage(failure, fallback)).toBe(words);
  });

  it.each<[unknown, string | undefined, string]>([
    [new Error("Failed to fetch"), undefined, "Failed to fetch"],
    [new api.ApiError("验证码不对", 400), "操作失败", "验证码不对"],
    [new Error(""), "读取失败", "读取失败"],
    [new Error(""), undefined, ""],
    [{ message: "密码不对" }, undefined, "密码不对"],
    [{ message: 7 }, undefined, "7"],
    ["断了", "操作失败", "断了"],
    [null, undefined, "null"],
  ])("failure text of %o as given, with the fallback %s: %j", (failure, fallback, words) => {
    expect(api.failureText(failure, fallback)).toBe(words);
  });
});

describe("credentials and account operations", () => {
  it("code login normalises a phone target and stores the phone label", async () => {
    handle = (_q, res) => json(res, 200, { token: { token: "tok-new" }, isNew: true });
    expect(await api.loginWithCode("phone", " +86 138-0013-8000 ", "123456", true)).toBe(true);
    const body = JSON.parse(seen[0].body);
    expect(body).toMatchObject({ kind: "phone", target: "8613800138000", code: "123456", agree: true, deviceName: "Web" });
    expect(body.deviceId).toMatch(/^web-[0-9a-z]{1,8}$/);
    expect(store.getItem("zorv.token")).toBe("tok-new");
    expect(store.getItem("zorv.email")).toBe("+868613800138000");
  });

  it("code login by e-mail trims the target; password login stores the e-mail as given", async () => {
    handle = (_q, res) => json(res, 200, { token: { token: "t2" } });
    expect(await api.loginWithCode("email", "  a@b.cn ", "1", true)).toBe(false);
    expect(store.getItem("zorv.email")).toBe("a@b.cn");
    await api.loginWithPassword(" A@b.cn", "pw");
    expect(JSON.parse(seen[1].body)).toMatchObject({ email: " A@b.cn", password: "pw", deviceName: "Web" });
    expect(store.getItem("zorv.email")).toBe(" A@b.cn");
  });

  it("a failed login stores nothing", async () => {
    handle = (_q, res) => json(res, 400, { error: "验证码错误" });
    await expect(api.loginWithCode("email", "a@b.cn", "0", true)).rejects.toThrow("验证码错误");
    expect(store.getItem("zorv.token")).toBeNull();
  });

  it("logout sends the header alone without waiting and clears the account at once", async () => {
    signIn();
    store.setItem("zorv.email", "a@b.cn");
    store.setItem("zorv.cache.v1:a@b.cn", "{}");
    let arrived!: () => void;
    const request = new Promise<void>((r) => (arrived = r));
    handle = (_q, res) => {
      arrived();
      json(res, 200, {});
    };
    api.logout();
    expect(store.getItem("zorv.token")).toBeNull();
    expect(store.getItem("zorv.email")).toBeNull();
    expect(store.getItem("zorv.cache.v1:a@b.cn")).toBe("{}");
    await request;
    expect(seen[0]).toMatchObject({ method: "POST", url: "/api/auth/logout", body: "" });
    expect(seen[0].headers.authorization).toBe("Bearer tok-1");
    expect(seen[0].headers["content-type"]).toBeUndefined();
  });

  it("logout without a token sends nothing and still removes the account label", async () => {
    store.setItem("zorv.email", "a@b.cn");
    api.logout();
    await new Promise((r) => setTimeout(r, 50));
    expect(seen).toHaveLength(0);
    expect(store.getItem("zorv.email")).toBeNull();
  });

  it("captcha configuration is asked once per page, a failure included", async () => {
    handle = (_q, res) => json(res, 500, { error: "x" });
    expect(await api.captchaConfig()).toEqual({ appId: null });
    handle = (_q, res) => json(res, 200, { appId: "app" });
    expect(await api.captchaConfig()).toEqual({ appId: null });
    expect(seen).toHaveLength(1);
  });

  it("wrappers that yield none or swallow failures", async () => {
    handle = (_q, res) => json(res, 500, { error: "x" });
    expect(await api.createMemo("f1", null, "买牛奶")).toBeNull();
    await expect(api.deleteMemo("m1")).resolves.toBeUndefined();
    expect(await api.fetchAppVersion()).toBeNull();
    expect(JSON.parse(seen[0].body)).toEqual({ fragmentId: "f1", at: null, what: "买牛奶" });
  });

  it("folder usage ping goes out only with a token", async () => {
    api.pingFolderUsage("d1");
    await new Promise((r) => setTimeout(r, 50));
    expect(seen).toHaveLength(0);
    signIn();
    let arrived!: () => void;
    const request = new Promise<void>((r) => (arrived = r));
    handle = (_q, res) => {
      arrived();
      json(res, 200, {});
    };
    expect(api.pingFolderUsage("d1", "open")).toBeUndefined();
    await request;
    expect(seen[0]).toMatchObject({ url: "/api/folders/d1/usage", body: '{"kind":"open"}' });
    expect(seen[0].headers.authorization).toBe("Bearer tok-1");
  });
});

describe("client identity", () => {
  it.each([
    { ua: "Mozilla/5.0 (Linux; ANDROID 14)", bridge: false, name: "Android" },
    { ua: "Mozilla/5.0 (X11; Linux x86_64)", bridge: true, name: "Mac" },
    { ua: "Mozilla/5.0 (X11; Linux x86_64)", bridge: false, name: "Web" },
  ])("$name", ({ ua, bridge, name }) => {
    setRuntime({ userAgent: () => ua, bridge: () => (bridge ? { emit: async () => {}, listen: async () => () => {} } : undefined) });
    expect(api.clientDeviceName()).toBe(name);
  });

  it("the newest client is the one whose stamp the service answers", () => {
    expect(api.isNewestClient({ builtAt: api.BUILT_AT })).toBe(true);
    expect(api.isNewestClient({ builtAt: "2027-01-01 00:00" })).toBe(false);
    expect(api.isNewestClient(null)).toBe(true);
  });
});

describe("service base URL", () => {
  it.each([
    { src: { injected: "http://10.0.0.1:9", protocol: "mirelle:", origin: "mirelle://app" }, url: "http://10.0.0.1:9" },
    { src: { protocol: "http:", origin: "http://127.0.0.1:4000" }, url: "http://127.0.0.1:4000" },
    { src: { protocol: "https:", origin: "https://notes.example" }, url: "https://notes.example" },
    { src: { protocol: "http:", origin: "http://localhost:5173", dev: true }, url: DEFAULT_SERVICE_URL },
    { src: { protocol: "mirelle:", origin: "mirelle://app" }, url: DEFAULT_SERVICE_URL },
    { src: { protocol: "file:", origin: "null" }, url: DEFAULT_SERVICE_URL },
  ])("$url", ({ src, url }) => {
    expect(resolveServiceUrl(src)).toBe(url);
  });
});
