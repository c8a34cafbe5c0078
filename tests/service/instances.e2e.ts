// Two service processes on one PostgreSQL database, as behind a load balancer: whatever one
// instance knows the other knows, and the work queue is shared.
import { spawn } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { binDir, createDatabase, databaseUrl, psql } from "../support/postgres";
import { latestCode, startService, testPostgres, type RunningService } from "../support/service";
import { call, codeLogin, waitUntil } from "./http";

let a: RunningService;
let b: RunningService;
let dbName = "";

beforeAll(async () => {
  dbName = createDatabase(testPostgres(), "instances");
  const database = databaseUrl(testPostgres(), dbName);
  a = await startService({ database });
  b = await startService({ database });
});
afterAll(async () => {
  await Promise.all([a?.stop(), b?.stop()]);
});

const sql = (q: string) => psql(testPostgres(), dbName, q);

describe("two instances on one database", () => {
  it("answers health with the database reachable on both", async () => {
    for (const s of [a, b]) expect(await call(s, "GET", "/api/health")).toMatchObject({ status: 200, body: { status: "ok", database: "reachable" } });
  });

  it("answers health 503 while its database is gone, and 200 again once it answers", async () => {
    const name = createDatabase(testPostgres(), "health");
    const lonely = await startService({ database: databaseUrl(testPostgres(), name) });
    try {
      expect((await call(lonely, "GET", "/api/health")).status).toBe(200);
      psql(testPostgres(), "postgres", `DROP DATABASE ${name} WITH (FORCE)`);
      const down = await call(lonely, "GET", "/api/health");
      expect(down).toMatchObject({ status: 503, body: { status: "unavailable", database: "unreachable" } });
      expect(down.body.error).toMatch(/[\u4e00-\u9fff]/);
      psql(testPostgres(), "postgres", `CREATE DATABASE ${name}`);
      await waitUntil(async () => (await call(lonely, "GET", "/api/health")).status, (s) => s === 200, 15_000);
    } finally {
      await lonely.stop();
    }
  });

  it("takes a login made on one instance on the other, and a logout on the other everywhere", async () => {
    const token = await codeLogin(a, "both@example.com");
    expect((await call(b, "GET", "/api/me", { token })).status).toBe(200);
    expect((await call(b, "POST", "/api/auth/logout", { token })).status).toBe(200);
    expect((await call(a, "GET", "/api/me", { token })).status).toBe(401);
  });

  it("stores the same clientId sent to both at once once", async () => {
    const token = await codeLogin(a, "twice@example.com");
    const body = { content: "两台同时收到同一条", channel: "hotkey", clientId: "both-at-once", capturedAt: new Date().toISOString() };
    const answers = await Promise.all(Array.from({ length: 16 }, (_, i) => call(i % 2 ? a : b, "POST", "/api/fragments", { token, body })));
    for (const x of answers) expect([200, 201]).toContain(x.status);
    expect(new Set(answers.map((x) => x.body.fragment.id)).size).toBe(1);
    expect(answers.filter((x) => x.body.duplicate === false)).toHaveLength(1);
    const list = await call(b, "GET", "/api/fragments", { token });
    expect(list.body.filter((f: { clientId: string }) => f.clientId === "both-at-once")).toHaveLength(1);
  });

  it("kills a code after five wrong tries spread over both", async () => {
    const email = "guessed@example.com";
    expect((await call(a, "POST", "/api/auth/code", { body: { kind: "email", target: email, purpose: "login" } })).status).toBe(200);
    const right = latestCode(a.dataDir, email);
    const wrong = right === "000000" ? "111111" : "000000";
    const statuses: number[] = [];
    for (let i = 0; i < 5; i++) {
      const s = i % 2 ? b : a;
      statuses.push((await call(s, "POST", "/api/auth/login-code", { body: { kind: "email", target: email, code: wrong, agree: true } })).status);
    }
    expect(statuses).toEqual([400, 400, 400, 400, 400]);
    // The right code no longer helps on either instance.
    for (const s of [b, a]) {
      const res = await call(s, "POST", "/api/auth/login-code", { body: { kind: "email", target: email, code: right, agree: true } });
      expect(res.status).toBe(400);
      expect(res.body.error).toBe("验证码不对或已过期");
    }
  });

  it("processes 1000 captures spread over both exactly once, though one instance is killed halfway", async () => {
    const token = await codeLogin(b, "many@example.com");
    const total = 1000;
    const capture = (n: number) => ({
      content: `第 ${n} 条：周五下午三点和王老师讨论「共享」项目`,
      channel: "hotkey",
      clientId: `spread-${n}`,
      capturedAt: new Date(Date.UTC(2026, 11, 14, 0, 0, 0, n)).toISOString(),
    });
    const acked = new Set<number>();
    let next = 0;
    let aGone = false;
    const send = async (n: number) => {
      // Even numbers go to the first instance while it lives; what it never answered is sent again
      // to the other one, as a client behind a load balancer would.
      if (n % 2 === 0 && !aGone) {
        try {
          const res = await call(a, "POST", "/api/fragments", { token, body: capture(n) });
          if (res.status === 200 || res.status === 201) return acked.add(n);
        } catch {
          // the instance is gone
        }
      }
      const res = await call(b, "POST", "/api/fragments", { token, body: capture(n) });
      expect([200, 201]).toContain(res.status);
      acked.add(n);
    };
    const sender = async () => {
      while (next < total) await send(next++);
    };
    const senders = Array.from({ length: 8 }, sender);
    await waitUntil(async () => acked.size, (n) => n >= total / 2, 90_000);
    aGone = true;
    await a.kill();
    await Promise.all(senders);
    expect(acked.size).toBe(total);

    // The fragments the killed instance had claimed are taken by the other once the claims run out.
    await waitUntil(async () => (await call(b, "GET", "/api/fragments/pending", { token })).body.fragments.length, (n) => n === 0, 120_000);
    const list = await call(b, "GET", "/api/fragments?limit=5000", { token });
    const mine = list.body.filter((f: { clientId: string }) => f.clientId?.startsWith("spread-"));
    expect(mine).toHaveLength(total);
    expect(new Set(mine.map((f: { clientId: string }) => f.clientId)).size).toBe(total);
    expect(mine.every((f: { state: string }) => f.state === "ready")).toBe(true);
    // Each processing run writes one organising row in the usage ledger: exactly one per capture.
    const runs = sql(
      "SELECT count(*) FROM usage_runs r JOIN idents i ON i.user_id = r.user_id WHERE i.value = 'many@example.com' AND r.task = 'organise'",
    );
    expect(Number(runs)).toBe(total);
    expect(Number(sql("SELECT count(*) FROM fragments WHERE state = 'processing' OR claimed_by IS NOT NULL"))).toBe(0);
  });

  it("on SIGTERM finishes the request in hand and gives back its claims for the other instance", async () => {
    const c = await startService({ database: databaseUrl(testPostgres(), dbName) });
    // The other two stand still meanwhile, so the claims seen are this instance's own and the
    // work cannot all be done by the three before they are looked at.
    a.freeze(true);
    b.freeze(true);
    try {
      const token = await codeLogin(c, "stopping@example.com");
      let next = 0;
      await Promise.all(Array.from({ length: 8 }, async () => {
        while (next < 1000) {
          const n = next++;
          const body = { content: `停下之前的第 ${n} 条：下周三上午十点见李总`, clientId: `stop-${n}`, capturedAt: new Date().toISOString() };
          expect((await call(c, "POST", "/api/fragments", { token, body })).status).toBe(201);
        }
      }));
      await waitUntil(async () => Number(sql("SELECT count(*) FROM fragments WHERE claimed_by IS NOT NULL")), (n) => n > 0, 30_000);
      const inHand = call(c, "POST", "/api/auth/login", { body: { email: "stopping@example.com", password: "not-the-password", agree: true } });
      await new Promise((r) => setTimeout(r, 30));
      await c.stop();
      expect((await inHand).status).toBe(401);
      expect(c.output()).not.toMatch(/no exit 10 s after/);
      expect(Number(sql("SELECT count(*) FROM fragments WHERE claimed_by IS NOT NULL AND state = 'processing'"))).toBe(0);
      // The other instances finish what was left.
      a.freeze(false);
      b.freeze(false);
      await waitUntil(async () => (await call(b, "GET", "/api/fragments/pending", { token })).body.fragments.length, (n) => n === 0, 90_000);
    } finally {
      a.freeze(false);
      b.freeze(false);
    }
  });

  it("stops at once while another instance holds a line it would index, and the line is indexed after", async () => {
    const token = await codeLogin(b, "held@example.com");
    const body = { content: "被别的实例锁住的一行", clientId: "held-line", capturedAt: new Date().toISOString() };
    const id = (await call(b, "POST", "/api/fragments", { token, body })).body.fragment.id as string;
    await waitUntil(async () => sql(`SELECT state FROM fragments WHERE id = '${id}'`), (s) => s === "ready", 30_000);
    b.freeze(true);
    // A stalled instance in the middle of indexing: the line waits for the index and its row is locked.
    sql(`UPDATE fragments SET search_rev = search_rev + 1 WHERE id = '${id}'`);
    const holder = spawn(path.join(binDir(), "psql"), ["-X", "-q", "-v", "ON_ERROR_STOP=1", databaseUrl(testPostgres(), dbName)], {
      env: { ...process.env, PGPASSWORD: testPostgres().password },
      stdio: ["pipe", "ignore", "inherit"],
    });
    try {
      holder.stdin.write(`BEGIN;\nSELECT id FROM fragments WHERE id = '${id}' FOR UPDATE;\n`);
      await waitUntil(
        async () => Number(sql(`SELECT count(*) FROM pg_stat_activity WHERE datname = '${dbName}' AND state = 'idle in transaction'`)),
        (n) => n > 0,
        10_000,
      );
      const c = await startService({ database: databaseUrl(testPostgres(), dbName) });
      // Its indexer starts at once and meets the locked line.
      await new Promise((r) => setTimeout(r, 1000));
      await c.stop();
      expect(c.output()).not.toMatch(/no exit 10 s after/);
    } finally {
      holder.stdin.end("ROLLBACK;\n");
      b.freeze(false);
    }
    await waitUntil(async () => sql(`SELECT search_indexed_rev = search_rev FROM fragments WHERE id = '${id}'`), (s) => s === "t", 30_000);
  });
});
