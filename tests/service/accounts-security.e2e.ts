// Account takeover and guessing, against the real service: a password alone cannot change who
// owns an account, the owner hears of changes and can take one back, guessing stays bounded however
// slowly it goes, a sprayer from one address is slowed while others are not, and weak passwords
// are refused. Runs on SQLite and, with ZORV_TEST_DATABASE=postgresql, on PostgreSQL.
import { createServer, request as httpRequest, type Server } from "node:http";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { latestCode, startService, type RunningService } from "../support/service";
import { call, codeLogin, proveIdentity } from "./http";

const MINUTE = 60_000;

function noticesTo(service: RunningService, target: string): string[] {
  return readFileSync(path.join(service.dataDir, "codes.log"), "utf8")
    .trim()
    .split("\n")
    .map((l) => l.split("\t"))
    .filter(([, purpose, to]) => purpose === "notice" && to === target)
    .map(([, , , words]) => words);
}

/** A request from a loopback address of our choosing, optionally with headers a proxy would add. */
function callFrom(
  service: RunningService,
  localAddress: string,
  p: string,
  body: unknown,
  headers: Record<string, string> = {},
): Promise<{ status: number; body: any; retryAfter: number }> {
  const text = JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = httpRequest(
      {
        host: "127.0.0.1",
        port: service.port,
        localAddress,
        path: p,
        method: "POST",
        headers: { "content-type": "application/json", "content-length": Buffer.byteLength(text), ...headers },
      },
      (res) => {
        let data = "";
        res.on("data", (c) => (data += c));
        res.on("end", () =>
          resolve({ status: res.statusCode ?? 0, body: JSON.parse(data), retryAfter: Number(res.headers["retry-after"] ?? 0) }),
        );
      },
    );
    req.on("error", reject);
    req.end(text);
  });
}

async function passwordLogin(service: RunningService, email: string, password: string) {
  return call(service, "POST", "/api/auth/login", { body: { email, password, deviceId: "x", deviceName: "Web" } });
}

async function setPassword(service: RunningService, token: string, password: string, currentPassword?: string) {
  return call(service, "POST", "/api/me/password", { token, body: { password, ...(currentPassword ? { currentPassword } : {}) } });
}

describe("account takeover", () => {
  let service: RunningService;
  beforeAll(async () => {
    service = await startService();
  });
  afterAll(async () => {
    await service?.stop();
  });

  it("a password alone cannot bind another address or end the owner's sessions, and the owner hears of the try", async () => {
    const owner = "owner@example.com";
    const ownerToken = await codeLogin(service, owner);
    await proveIdentity(service, ownerToken, owner);
    expect((await setPassword(service, ownerToken, "correct horse 7")).status).toBe(200);

    const login = await passwordLogin(service, owner, "correct horse 7");
    expect(login.status).toBe(200);
    const attacker = login.body.token.token;
    const sent = await call(service, "POST", "/api/auth/code", { token: attacker, body: { kind: "email", target: "evil@example.net", purpose: "bind" } });
    expect(sent.status).toBe(200);
    const bind = await call(service, "POST", "/api/me/bind", {
      token: attacker,
      body: { kind: "email", target: "evil@example.net", code: latestCode(service.dataDir, "evil@example.net") },
    });
    expect(bind.status).toBe(403);
    expect(bind.body).toEqual({ error: "为了账号安全，用密码登录后要先验证身份才能绑定，请到「账号与安全」里绑定", needVerify: true });
    expect((await setPassword(service, attacker, "attacker pass 1", "correct horse 7")).status).toBe(403);
    expect((await call(service, "POST", "/api/me/sessions/revoke-others", { token: attacker, body: {} })).status).toBe(403);

    const me = await call(service, "GET", "/api/me", { token: ownerToken });
    expect(me.body.idents.map((i: { value: string }) => i.value)).toEqual([owner]);
    expect((await call(service, "GET", "/api/me/sessions", { token: ownerToken })).status).toBe(200);
    expect(noticesTo(service, owner).some((w) => w.includes("已被拦下") && w.includes("ev***@example.net"))).toBe(true);
    // The owner still signs in as before, into the same account.
    const again = await codeLogin(service, owner);
    expect((await call(service, "GET", "/api/me", { token: again })).body.userId).toBe(me.body.userId);
  });

  it("tells the replaced address, which takes the change back by signing in with it", async () => {
    const owner = "keeper@example.com";
    const token = await codeLogin(service, owner);
    const before = (await call(service, "GET", "/api/me", { token })).body;
    await proveIdentity(service, token, owner);
    await call(service, "POST", "/api/auth/code", { token, body: { kind: "email", target: "taken@example.net", purpose: "bind" } });
    const bound = await call(service, "POST", "/api/me/bind", {
      token,
      body: { kind: "email", target: "taken@example.net", code: latestCode(service.dataDir, "taken@example.net") },
    });
    expect(bound.status).toBe(200);
    expect((await setPassword(service, token, "taken horse 8")).status).toBe(200);
    const told = noticesTo(service, owner);
    expect(told.some((w) => w.includes("换成了 ta***@example.net") && w.includes("7 天内用这个邮箱获取验证码登录"))).toBe(true);

    const back = await codeLogin(service, owner);
    const me = (await call(service, "GET", "/api/me", { token: back })).body;
    expect(me.userId).toBe(before.userId);
    expect(me.idents.map((i: { value: string }) => i.value)).toEqual([owner]);
    expect(me.hasPassword).toBe(false);
    expect((await call(service, "GET", "/api/me", { token })).status).toBe(401); // the other session ended
    expect((await passwordLogin(service, owner, "taken horse 8")).status).toBe(401);
  });

  it("a password change from a password login asks for the current password", async () => {
    const owner = "changer@example.com";
    const byCode = await codeLogin(service, owner);
    await proveIdentity(service, byCode, owner);
    expect((await setPassword(service, byCode, "first horse 1")).status).toBe(200);
    const token = (await passwordLogin(service, owner, "first horse 1")).body.token.token;
    expect((await call(service, "GET", "/api/me", { token })).body.currentPasswordNeeded).toBe(true);
    await proveIdentity(service, token, owner);
    expect((await setPassword(service, token, "second horse 2")).body.error).toBe("请输入当前密码");
    expect((await setPassword(service, token, "second horse 2", "not it at all")).body.error).toBe("当前密码不对");
    expect((await setPassword(service, token, "second horse 2", "first horse 1")).status).toBe(200);
    expect((await passwordLogin(service, owner, "second horse 2")).status).toBe(200);
  });
});

describe("passwords", () => {
  let service: RunningService;
  let token = "";
  const email = "words@example.com";
  beforeAll(async () => {
    service = await startService();
    token = await codeLogin(service, email);
    await proveIdentity(service, token, email);
  });
  afterAll(async () => {
    await service?.stop();
  });

  it.each([
    ["a common password", "12345678", "这个密码太常见，很容易被猜到，换一个吧"],
    ["another, in capitals", "PASSWORD", "这个密码太常见，很容易被猜到，换一个吧"],
    ["eight spaces", "        ", "密码不能只有空格或控制字符"],
    ["eight NULs", "\u0000".repeat(8), "密码不能只有空格或控制字符"],
  ])("refuses %s", async (_name, password, error) => {
    const res = await setPassword(service, token, password);
    expect(res.status).toBe(400);
    expect(res.body.error).toBe(error);
  });

  it("takes the NFC and NFD forms of one password as the same", async () => {
    const nfd = "cre\u0300me bru\u0302le\u0301e 4";
    expect((await setPassword(service, token, nfd)).status).toBe(200);
    expect((await passwordLogin(service, email, nfd.normalize("NFC"))).status).toBe(200);
    expect((await passwordLogin(service, email, nfd)).status).toBe(200);
  });
});

describe("guessing", () => {
  let service: RunningService;
  let clockFile = "";
  let offset = 0;
  const advance = (ms: number) => {
    offset += ms;
    writeFileSync(clockFile, String(offset));
  };
  beforeAll(async () => {
    clockFile = path.join(mkdtempSync(path.join(tmpdir(), "mirelle-clock-")), "offset");
    writeFileSync(clockFile, "0");
    service = await startService({ env: { ZORV_TEST_CLOCK_FILE: clockFile } });
  });
  afterAll(async () => {
    await service?.stop();
  });

  it("120 wrong codes spread over simulated hours still lock the target, until a password login", async () => {
    const email = "patient@example.com";
    const token = await codeLogin(service, email);
    await proveIdentity(service, token, email);
    expect((await setPassword(service, token, "patient horse 5")).status).toBe(200);
    const target = { kind: "email", target: email };
    const statuses: number[] = [];
    for (let guess = 0; guess < 120; guess++) {
      if (guess % 5 == 0) await call(service, "POST", "/api/auth/code", { body: { ...target, purpose: "login" } });
      const real = latestCode(service.dataDir, email);
      const wrong = real === "000000" ? "000001" : "000000";
      const res = await call(service, "POST", "/api/auth/login-code", {
        body: { ...target, code: wrong, agree: true, deviceId: "g", deviceName: "G" },
      });
      statuses.push(res.status);
      advance(20 * MINUTE); // quiet far longer than the 15 minutes that used to forgive
    }
    expect(statuses.slice(0, 99).every((s) => s === 400)).toBe(true);
    expect(statuses.slice(99)).toContain(429);
    // Locked: the right code does not help.
    await call(service, "POST", "/api/auth/code", { body: { ...target, purpose: "login" } });
    const right = await call(service, "POST", "/api/auth/login-code", {
      body: { ...target, code: latestCode(service.dataDir, email), agree: true, deviceId: "g", deviceName: "G" },
    });
    expect(right.status).toBe(429);
    expect(right.body.error).toMatch(/^错误次数太多，请 .+后再试，或用邮箱和密码登录$/);
    expect((await passwordLogin(service, email, "patient horse 5")).status).toBe(200);
    expect(await codeLogin(service, email)).toBeTruthy();
  });

  it("a new code ends the one before it", async () => {
    const email = "twice@example.com";
    const target = { kind: "email", target: email };
    await call(service, "POST", "/api/auth/code", { body: { ...target, purpose: "login" } });
    const first = latestCode(service.dataDir, email);
    await call(service, "POST", "/api/auth/code", { body: { ...target, purpose: "login" } });
    const login = (code: string) =>
      call(service, "POST", "/api/auth/login-code", { body: { ...target, code, agree: true, deviceId: "t", deviceName: "T" } });
    if (first !== latestCode(service.dataDir, email)) expect((await login(first)).status).toBe(400);
    expect((await login(latestCode(service.dataDir, email))).status).toBe(200);
  });
});

describe("spraying", () => {
  let service: RunningService;
  beforeAll(async () => {
    service = await startService({ args: ["--trusted-proxy", "127.0.0.1"] });
  });
  afterAll(async () => {
    await service?.stop();
  });

  it("slows a sprayer from one address while another address is unaffected, whatever header it forges", async () => {
    const ask = (from: string, i: number, forwarded?: string) =>
      callFrom(service, from, "/api/auth/code", { kind: "email", target: `spray${i}@example.com`, purpose: "login" },
        forwarded ? { "x-forwarded-for": forwarded } : {});
    // Through the trusted proxy: the address it names is the client.
    const sprayed = [];
    for (let i = 0; i < 40; i++) sprayed.push(await ask("127.0.0.1", i, "198.51.100.7"));
    expect(sprayed.filter((r) => r.status === 200)).toHaveLength(30);
    expect(sprayed[39].status).toBe(429);
    expect(sprayed[39].retryAfter).toBeGreaterThan(60);
    expect((await ask("127.0.0.1", 100, "203.0.113.5")).status).toBe(200);

    // Straight from an untrusted peer: a new X-Forwarded-For per request changes nothing.
    const forged = [];
    for (let i = 0; i < 35; i++) forged.push(await ask("127.0.0.2", 200 + i, `192.0.2.${i}`));
    expect(forged.filter((r) => r.status === 200)).toHaveLength(30);
    expect(forged[34].status).toBe(429);
    expect((await ask("127.0.0.3", 300)).status).toBe(200);
  });
});

describe("captcha", () => {
  it("warns at start when tickets cannot be checked with the vendor", async () => {
    const s = await startService({ env: { ZORV_CAPTCHA_APP_ID: "app-test" } });
    try {
      expect(s.output()).toMatch(/WARNING: ZORV_CAPTCHA_APP_ID is set, but captcha tickets are NOT checked/);
    } finally {
      await s.stop();
    }
  });

  it("asks the configured checker about each ticket", async () => {
    const seen: any[] = [];
    let up = true;
    const relay: Server = createServer((req, res) => {
      let data = "";
      req.on("data", (c) => (data += c));
      req.on("end", () => {
        const body = JSON.parse(data);
        seen.push(body);
        res.writeHead(up ? 200 : 500, { "content-type": "application/json" });
        res.end(JSON.stringify({ ok: body.ticket === "good" }));
      });
    });
    await new Promise<void>((r) => relay.listen(0, "127.0.0.1", () => r()));
    const port = (relay.address() as { port: number }).port;
    const s = await startService({
      env: { ZORV_CAPTCHA_APP_ID: "app-test", ZORV_CAPTCHA_VERIFY_URL: `http://127.0.0.1:${port}/check` },
    });
    try {
      expect(s.output()).not.toMatch(/WARNING/);
      const phone = { kind: "phone", target: "13900139000", purpose: "login" };
      const bad = await call(s, "POST", "/api/auth/code", { body: { ...phone, ticket: "made-up", randstr: "r" } });
      expect(bad.status).toBe(400);
      expect(bad.body.error).toBe("安全验证没通过，请再试一次");
      expect((await call(s, "POST", "/api/auth/code", { body: { ...phone, ticket: "good", randstr: "r" } })).status).toBe(200);
      expect(seen[1]).toMatchObject({ appId: "app-test", ticket: "good", randstr: "r", userIp: "127.0.0.1" });
      up = false;
      expect((await call(s, "POST", "/api/auth/code", { body: { ...phone, ticket: "good", randstr: "r" } })).status).toBe(503);
    } finally {
      await s.stop();
      relay.close();
    }
  });
});
