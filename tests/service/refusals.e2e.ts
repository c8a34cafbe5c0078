// What the service refuses, and how: 401 without or with a dead token, 4xx with a Chinese `error`
// for bad input, 413 for oversized bodies, CORS only for the app's origins, the Host check, and
// the browser version's static files.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { latestCode, startService, type RunningService } from "../support/service";
import { call, callWithHost, codeLogin } from "./http";

let service: RunningService;
let token = "";

const CHINESE = /[\u4e00-\u9fff]/;

beforeAll(async () => {
  service = await startService();
  token = await codeLogin(service, "refusals@example.com");
});
afterAll(async () => {
  await service?.stop();
});

// Every endpoint that needs a signed-in user, with a body that would otherwise be acceptable.
const GUARDED: [string, string, unknown?][] = [
  ["GET", "/api/fragments?limit=2000"],
  ["GET", "/api/topics"],
  ["GET", "/api/folders"],
  ["GET", "/api/entities"],
  ["GET", "/api/digests"],
  ["GET", "/api/insights"],
  ["GET", "/api/usage"],
  ["GET", "/api/memos"],
  ["GET", "/api/entities/e-1/history"],
  ["GET", "/api/fragments/pending"],
  ["POST", "/api/fragments", { content: "x", channel: "hotkey", clientId: "c", capturedAt: "2026-12-15T00:00:00.000Z" }],
  ["POST", "/api/fragments/f-1/corrections", { field: "summary", newValue: "x" }],
  ["POST", "/api/memos", { fragmentId: null, at: null, what: "x" }],
  ["DELETE", "/api/memos/m-1"],
  ["POST", "/api/folders/cell-work/usage", { kind: "view" }],
  ["POST", "/api/insights/toggle", { enabled: true }],
  ["POST", "/api/topics/t-1/rename", { name: "x" }],
  ["POST", "/api/topics/t-1/merge", { intoId: "t-2" }],
  ["POST", "/api/topics/t-1/undo", { eventIndex: 0 }],
  ["GET", "/api/topics/t-1/brief?week=2026-W51"],
  ["GET", "/api/me"],
  ["POST", "/api/me/verify", { kind: "email", target: "a@b.cn", code: "123456" }],
  ["POST", "/api/me/bind", { kind: "email", target: "a@b.cn", code: "123456" }],
  ["DELETE", "/api/me/idents/email"],
  ["POST", "/api/me/password", { password: "long enough" }],
  ["GET", "/api/me/sessions"],
  ["DELETE", "/api/me/sessions/s-1"],
  ["POST", "/api/me/sessions/revoke-others", {}],
  ["GET", "/api/me/export?format=json"],
  ["POST", "/api/me/delete", {}],
  ["POST", "/api/auth/code", { kind: "email", target: "refusals@example.com", purpose: "verify" }],
];

describe("authorisation", () => {
  it("answers 401 with an error text without a token, with a made-up one, and after logout", async () => {
    const other = await codeLogin(service, "refusals2@example.com");
    expect((await call(service, "POST", "/api/auth/logout", { token: other })).status).toBe(200);
    for (const bad of [undefined, "not-a-token", other]) {
      for (const [method, path, body] of GUARDED) {
        const res = await call(service, method, path, { token: bad, body });
        expect(res.status, `${method} ${path} with ${bad ?? "no token"}`).toBe(401);
        expect(res.body.error, `${method} ${path}`).toMatch(CHINESE);
      }
    }
  });

  it("keeps one user's records from another", async () => {
    const mine = await call(service, "POST", "/api/fragments", { token, body: { content: "我的", clientId: "own-1" } });
    const stranger = await codeLogin(service, "stranger@example.com");
    const id = mine.body.fragment.id;
    const tries: [string, string, unknown?][] = [
      ["POST", `/api/fragments/${id}/corrections`, { field: "summary", newValue: "x" }],
      ["POST", "/api/memos", { fragmentId: id, at: null, what: "x" }],
    ];
    for (const [method, path, body] of tries) expect((await call(service, method, path, { token: stranger, body })).status).toBe(404);
    const same = await call(service, "POST", "/api/fragments", { token: stranger, body: { content: "他的", clientId: "own-1" } });
    expect(same.body.duplicate).toBe(false);
    expect((await call(service, "GET", "/api/fragments", { token: stranger })).body).toHaveLength(1);
  });
});

describe("identity proof", () => {
  // Binding is the one exception: the login that just happened is its proof (the new identity needs its own code).
  it("asks for a fresh proof before every other sensitive account action", async () => {
    const fresh = await codeLogin(service, "guarded@example.com");
    const sensitive: [string, string, unknown?][] = [
      ["DELETE", "/api/me/idents/email"],
      ["POST", "/api/me/password", { password: "long enough" }],
      ["DELETE", "/api/me/sessions/s-any"],
      ["POST", "/api/me/sessions/revoke-others", {}],
      ["POST", "/api/me/delete", {}],
    ];
    for (const [method, path, body] of sensitive) {
      const res = await call(service, method, path, { token: fresh, body });
      expect(res.status, `${method} ${path}`).toBe(403);
      expect(res.body).toEqual({ error: "为了账号安全，请先验证身份", needVerify: true });
    }
    // Reading and exporting need no proof.
    expect((await call(service, "GET", "/api/me/export?format=markdown", { token: fresh })).status).toBe(200);
    expect((await call(service, "GET", "/api/me/sessions", { token: fresh })).status).toBe(200);
  });
});

describe("bad input", () => {
  const deep = "{\"a\":" + "[".repeat(40) + "]".repeat(40) + "}";
  const cases: [string, string, unknown, number][] = [
    ["malformed JSON", "/api/fragments", "{\"content\": ", 400],
    ["a list instead of a record", "/api/fragments", "[1]", 400],
    ["content of the wrong type", "/api/fragments", { content: 42 }, 400],
    ["blank content", "/api/fragments", { content: "   " }, 400],
    ["a capture time that is no time", "/api/fragments", { content: "x", capturedAt: "yesterday" }, 400],
    ["a capture time 99 hours off UTC", "/api/fragments", { content: "x", capturedAt: "2026-12-15T01:00:00+99:00" }, 400],
    ["a capture time in the year 9999", "/api/fragments", { content: "x", capturedAt: "9999-12-15T01:00:00.000Z" }, 400],
    ["a capture on a day that does not exist", "/api/fragments", { content: "x", capturedAt: "2026-02-30T01:00:00.000Z" }, 400],
    ["a capture time without its zone", "/api/fragments", { content: "x", capturedAt: "2026-12-15T01:00:00" }, 400],
    ["a memo day with markup after it", "/api/memos", { fragmentId: null, at: "2026-12-16<script>alert(1)</script>", what: "x" }, 400],
    ["a memo day that is no date", "/api/memos", { fragmentId: null, at: "XXXX-XX-XX", what: "x" }, 400],
    ["a memo day in the year 9999", "/api/memos", { fragmentId: null, at: "9999-01-01", what: "x" }, 400],
    ["JSON nested too deep", "/api/fragments", deep, 400],
    ["an unknown correction", "/api/fragments/f-nope/corrections", { field: "summary", newValue: "x" }, 404],
    ["an unknown topic", "/api/topics/t-nope/rename", { name: "x" }, 404],
    ["an event index of the wrong type", "/api/topics/t-nope/undo", { eventIndex: "0" }, 400],
    ["a usage kind that does not exist", "/api/folders/cell-work/usage", { kind: "stare" }, 400],
    ["an unknown folder", "/api/folders/nope/usage", { kind: "view" }, 404],
    ["insights switched with text", "/api/insights/toggle", { enabled: "yes" }, 400],
    ["a memo without words", "/api/memos", { fragmentId: null, at: null, what: "" }, 400],
    ["a too short password", "/api/me/password", { password: "short" }, 400],
  ];
  it.each(cases)("refuses %s", async (_name, path, body, status) => {
    const res = await call(service, "POST", path, { token, body });
    expect(res.status).toBe(status);
    expect(res.body.error).toMatch(CHINESE);
  });

  it("takes the times the client and the engine write", async () => {
    const at = "2026-12-15T01:00:00.000Z";
    const f = await call(service, "POST", "/api/fragments", { token, body: { content: "时间都对", clientId: "times-ok", capturedAt: at } });
    expect(f.status).toBe(201);
    expect(f.body.fragment.capturedAt).toBe(at);
    const shifted = await call(service, "POST", "/api/fragments", { token, body: { content: "东八区写的", clientId: "times-cn", capturedAt: "2026-12-15T09:00:00+08:00" } });
    expect(shifted.body.fragment.capturedAt).toBe(at);
    for (const day of ["2026-12-16", "2026-12-16 15:00"])
      expect((await call(service, "POST", "/api/memos", { token, body: { fragmentId: null, at: day, what: "记得" } })).status, day).toBe(201);
  });

  it("reads a body only when it says it is JSON", async () => {
    const body = JSON.stringify({ content: "声明过的才读", clientId: "typed-1" });
    const plain = await call(service, "POST", "/api/fragments", { token, body, headers: { "content-type": "text/plain" } });
    expect(plain.status).toBe(415);
    expect(plain.body.error).toBe("请求内容应为 JSON（content-type: application/json）");
    const form = await call(service, "POST", "/api/auth/code", {
      body: "kind=email&target=a%40b.cn&purpose=login", headers: { "content-type": "application/x-www-form-urlencoded" },
    });
    expect(form.status).toBe(415);
    const json = await call(service, "POST", "/api/fragments", { token, body, headers: { "content-type": "application/json; charset=utf-8" } });
    expect(json.status).toBe(201);
    // A refused body is never read, so the connection is not used for another request.
    expect(plain.headers.get("connection")).toBe("close");
  });

  it("refuses unknown ids and paths on reads and deletes", async () => {
    for (const [method, path] of [
      ["GET", "/api/entities/e-nope/history"],
      ["GET", "/api/topics/t-nope/brief?week=2026-W01"],
      ["DELETE", "/api/memos/m-nope"],
      ["DELETE", "/api/me/sessions/s-nope"],
      ["GET", "/api/no-such-endpoint"],
    ]) {
      const res = await call(service, method, path, { token });
      expect([403, 404], `${method} ${path}`).toContain(res.status);
      expect(res.body.error).toMatch(CHINESE);
    }
    expect((await call(service, "GET", "/api/me/export?format=pdf", { token })).status).toBe(400);
    expect((await call(service, "GET", "/api/fragments?limit=lots", { token })).status).toBe(400);
  });

  it("answers 413 to a body over 1 MiB and keeps serving", async () => {
    const huge = JSON.stringify({ content: "字".repeat(400_000), clientId: "huge" });
    const res = await call(service, "POST", "/api/fragments", { token, body: huge });
    expect(res.status).toBe(413);
    expect(res.body.error).toMatch(CHINESE);
    expect((await call(service, "GET", "/api/fragments", { token })).status).toBe(200);
  });

  it("stores a long note shortened and says so", async () => {
    const res = await call(service, "POST", "/api/fragments", { token, body: { content: "长".repeat(25_000), clientId: "long" } });
    expect(res.status).toBe(201);
    expect(res.body.fragment).toMatchObject({ isTruncated: true, originalLength: 25_000 });
    expect([...res.body.fragment.content]).toHaveLength(20_000);
  });

  it("limits code requests per target and wrong codes per target", async () => {
    const target = { kind: "email", target: "limits@example.com", purpose: "login" };
    const answers = [];
    for (let i = 0; i < 6; i++) answers.push(await call(service, "POST", "/api/auth/code", { body: target }));
    expect(answers.map((a) => a.status)).toEqual([200, 200, 200, 200, 200, 429]);
    const wait = Number(answers[5].headers.get("retry-after"));
    expect(wait).toBeGreaterThan(500);
    expect(wait).toBeLessThanOrEqual(600);
    // Wrong codes kill the live code at the fifth; the target itself is not locked by five (a
    // stranger could lock its owner out again and again), only by a long streak of them.
    const tries: number[] = [];
    for (let i = 0; i < 6; i++) {
      const res = await call(service, "POST", "/api/auth/login-code", {
        body: { kind: "email", target: "limits@example.com", code: "abcdef", agree: true, deviceId: "t", deviceName: "T" },
      });
      tries.push(res.status);
      expect(res.body.error).toMatch(CHINESE);
    }
    expect(tries).toEqual([400, 400, 400, 400, 400, 400]);
    const spent = await call(service, "POST", "/api/auth/login-code", {
      body: { kind: "email", target: "limits@example.com", code: latestCode(service.dataDir, "limits@example.com"), agree: true, deviceId: "t", deviceName: "T" },
    });
    expect(spent.status).toBe(400);
  });

  it("refuses a code login without agreement", async () => {
    const res = await call(service, "POST", "/api/auth/login-code", {
      body: { kind: "email", target: "refusals@example.com", code: "123456", agree: false, deviceId: "t", deviceName: "T" },
    });
    expect(res.status).toBe(400);
    expect(res.body.error).toBe("请先同意用户协议和隐私政策");
  });
});

describe("origins and hosts", () => {
  it("answers preflights for exactly the app's origins", async () => {
    for (const origin of ["mirelle://app", service.url, "http://localhost:5173", "http://127.0.0.1:5173"]) {
      const res = await fetch(service.url + "/api/fragments", {
        method: "OPTIONS",
        headers: { origin, "access-control-request-method": "POST", "access-control-request-headers": "authorization, content-type" },
      });
      expect(res.status, origin).toBe(204);
      expect(res.headers.get("access-control-allow-origin")).toBe(origin);
      expect(res.headers.get("access-control-allow-headers")).toContain("authorization");
    }
    const real = await call(service, "GET", "/api/me", { token, headers: { origin: "mirelle://app" } });
    expect(real.status).toBe(200);
    expect(real.headers.get("access-control-allow-origin")).toBe("mirelle://app");

    for (const origin of ["https://evil.example", "null", "mirelle://other"]) {
      const res = await call(service, "GET", "/api/me", { token, headers: { origin } });
      expect(res.status, origin).toBe(403);
      expect(res.headers.get("access-control-allow-origin")).toBeNull();
    }
  });

  it("refuses a Host that is not the loopback address (DNS rebinding)", async () => {
    expect((await callWithHost(service, "/api/app-version", `127.0.0.1:${service.port}`)).status).toBe(200);
    expect((await callWithHost(service, "/api/app-version", `localhost:${service.port}`)).status).toBe(200);
    const evil = await callWithHost(service, "/api/app-version", `rebind.example:${service.port}`);
    expect(evil.status).toBe(403);
    expect(JSON.parse(evil.body).error).toMatch(CHINESE);
    expect((await callWithHost(service, "/", "rebind.example")).status).toBe(403);
  });

  it("serves the browser version with index.html for its own routes", async () => {
    const root = await fetch(service.url + "/");
    expect(root.status).toBe(200);
    expect(root.headers.get("content-type")).toContain("text/html");
    const index = await root.text();
    const deep = await fetch(service.url + "/settings/account");
    expect(await deep.text()).toBe(index);
    expect((await fetch(service.url + "/../../etc/passwd")).status).not.toBe(500);
  });
});

describe("captcha", () => {
  it("with an appId configured, phone codes need the captcha result", async () => {
    const guarded = await startService({ env: { ZORV_CAPTCHA_APP_ID: "app-test" } });
    try {
      expect((await call(guarded, "GET", "/api/auth/captcha-config")).body).toEqual({ appId: "app-test" });
      const phone = { kind: "phone", target: "13900139000", purpose: "login" };
      const without = await call(guarded, "POST", "/api/auth/code", { body: phone });
      expect(without.status).toBe(400);
      expect(without.body.error).toBe("请先完成安全验证");
      expect((await call(guarded, "POST", "/api/auth/code", { body: { ...phone, ticket: "t", randstr: "r" } })).status).toBe(200);
      expect((await call(guarded, "POST", "/api/auth/code", { body: { kind: "email", target: "c@d.cn", purpose: "login" } })).status).toBe(200);
    } finally {
      await guarded.stop();
    }
  });
});
