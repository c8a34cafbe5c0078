// Moving a person's data from the laptop service (a SQLite data directory) into a shared
// PostgreSQL database: everything arrives, a second copy adds nothing, the tokens keep working,
// and the client's contract suite passes against the copy.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { serviceBinary, repoRoot } from "../support/paths";
import { createDatabase, databaseUrl, psql } from "../support/postgres";
import { latestCode, startService, testPostgres, type RunningService } from "../support/service";
import { call, codeLogin, waitUntil } from "./http";

const tables = [
  "users", "idents", "sessions", "fragments", "topics", "topic_events", "entities", "entity_aliases",
  "fragment_entities", "reminders", "memos", "corrections", "folder_usage", "usage_runs",
  "identity_changes", "throttles", "memo_announcements", "brief_writing",
];

let laptop: RunningService;
const accounts = [
  { email: "copy-one@example.com", count: 1500, token: "" },
  { email: "copy-two@example.com", count: 500, token: "" },
];
const before = new Map<string, unknown>();
// Account two moves to a new address; the old one may take that back for a week.
const MOVED = "copy-two-moved@example.com";
// A target that asked for more codes than its budget, and is waiting.
const LOCKED = "copy-locked@example.com";
let dbName = "";

function copy(): string {
  return execFileSync(serviceBinary, ["copy-sqlite", "--from", laptop.dataDir, "--database", databaseUrl(testPostgres(), dbName)], {
    env: { ...process.env, PGPASSWORD: testPostgres().password },
    timeout: 120_000,
  }).toString();
}

function sqliteCount(table: string): number {
  return Number(execFileSync("sqlite3", [`${laptop.dataDir}/mirelle.db`, `SELECT count(*) FROM ${table}`]).toString().trim());
}

beforeAll(async () => {
  laptop = await startService({ sqliteOnly: true });  // the laptop is SQLite on either run
  for (const acc of accounts) {
    acc.token = await codeLogin(laptop, acc.email);
    let next = 0;
    const sender = async () => {
      while (next < acc.count) {
        const n = next++;
        const body = {
          content: `${acc.email} 第 ${n} 条：${n % 3 ? "明天下午三点和李总开会" : "读完《三体》第二部"}`,
          clientId: `${acc.email}-${n}`,
          capturedAt: new Date(Date.UTC(2026, 11, 1 + (n % 14), 1, 0, 0, n)).toISOString(),
        };
        const res = await call(laptop, "POST", "/api/fragments", { token: acc.token, body });
        expect(res.status).toBe(201);
      }
    };
    await Promise.all(Array.from({ length: 8 }, sender));
  }
  const two = accounts[1];
  const bindCode = await call(laptop, "POST", "/api/auth/code", { token: two.token, body: { kind: "email", target: MOVED, purpose: "bind" } });
  expect(bindCode.status).toBe(200);
  const bound = await call(laptop, "POST", "/api/me/bind", { token: two.token, body: { kind: "email", target: MOVED, code: latestCode(laptop.dataDir, MOVED) } });
  expect(bound.status).toBe(200);
  const askLocked = () => call(laptop, "POST", "/api/auth/code", { body: { kind: "email", target: LOCKED, purpose: "login" } });
  for (let i = 0; i < 5; i++) expect((await askLocked()).status).toBe(200);
  expect((await askLocked()).status).toBe(429);
  const first = accounts[0];
  const list = (await call(laptop, "GET", "/api/fragments", { token: first.token })).body;
  await call(laptop, "POST", `/api/fragments/${list[0].id}/corrections`, { token: first.token, body: { field: "summary", newValue: "改过的摘要" } });
  const carried = await call(laptop, "POST", "/api/memos", { token: first.token, body: { what: "带去新家的备忘", at: "2026-12-20" } });
  // An announced reminder stays announced on the copy.
  await call(laptop, "POST", `/api/memos/${carried.body.id}/announce`, { token: first.token, body: { due: "2026-12-20", device: "laptop" } });
  // A zero character, which PostgreSQL's text type cannot hold, travels whole (compared below).
  const awkward = { content: "买牛奶\u0000和面包", clientId: "awkward-zero", capturedAt: "2026-12-15T01:00:00.000Z" };
  expect((await call(laptop, "POST", "/api/fragments", { token: first.token, body: awkward })).status).toBe(201);
  await call(laptop, "POST", "/api/memos", { token: first.token, body: { what: "带\u0000过去" } });
  for (const acc of accounts)
    await waitUntil(async () => (await call(laptop, "GET", "/api/fragments/pending", { token: acc.token })).body.fragments.length, (n) => n === 0, 180_000);
  for (const acc of accounts)
    for (const p of ["/api/fragments?limit=5000", "/api/topics", "/api/entities", "/api/memos", "/api/me"])
      before.set(acc.email + p, (await call(laptop, "GET", p, { token: acc.token })).body);
  await laptop.stop();
  // A past week's brief being written when the laptop stopped.
  execFileSync("sqlite3", [`${laptop.dataDir}/mirelle.db`, "INSERT INTO brief_writing(topic_id, week, due_ms) SELECT id, '2026-W49', 1767225600000 FROM topics ORDER BY id LIMIT 1"]);
  dbName = createDatabase(testPostgres(), "copied");
}, 300_000);
afterAll(async () => {
  await laptop?.stop();
});

describe("copying a SQLite data directory into PostgreSQL", () => {
  it("copies every row once, and a second run copies nothing", () => {
    const first = copy();
    expect(first).toMatch(/fragments\s+2001 new of 2001/);
    for (const t of tables) expect(Number(psql(testPostgres(), dbName, `SELECT count(*) FROM ${t}`)), t).toBe(sqliteCount(t));
    const second = copy();
    for (const line of second.split("\n").filter((l) => /new of/.test(l))) expect(line).toMatch(/\s0 new of/);
    for (const t of tables) expect(Number(psql(testPostgres(), dbName, `SELECT count(*) FROM ${t}`)), t).toBe(sqliteCount(t));
  });

  it("makes what derives from the rows itself: change versions and running tallies equal to counting the copy", () => {
    const pg = (sql: string) => psql(testPostgres(), dbName, sql);
    const lite = (sql: string) => execFileSync("sqlite3", [`${laptop.dataDir}/mirelle.db`, sql]).toString().trim();
    const recount = {
      categories: "SELECT user_id || '|' || category || '|' || count(*) FROM fragments WHERE category IS NOT NULL GROUP BY user_id, category ORDER BY 1",
      entities:
        "SELECT fe.entity_id || '|' || count(*) || '|' || max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id GROUP BY fe.entity_id ORDER BY 1",
    };
    const tallies = {
      categories: "SELECT user_id || '|' || category || '|' || lines FROM category_tallies ORDER BY 1",
      entities: "SELECT entity_id || '|' || mentions || '|' || last_at FROM entity_tallies ORDER BY 1",
    };
    for (const k of ["categories", "entities"] as const) {
      expect(pg(tallies[k]).split("\n").length, k).toBeGreaterThan(1);
      expect(pg(tallies[k]), k).toBe(pg(recount[k]));
      expect(pg(tallies[k]), k).toBe(lite(tallies[k]));
    }
    const versions = pg("SELECT u.id || '|' || coalesce(v.version, 0) FROM users u LEFT JOIN account_versions v ON v.user_id = u.id WHERE EXISTS (SELECT 1 FROM fragments f WHERE f.user_id = u.id)");
    for (const row of versions.split("\n")) expect(Number(row.split("|")[1]), row).toBeGreaterThan(0);
  });

  it("serves the copy: the laptop's tokens still work and every read answers as before", async () => {
    const shared = await startService({ database: databaseUrl(testPostgres(), dbName) });
    try {
      for (const acc of accounts)
        for (const p of ["/api/fragments?limit=5000", "/api/topics", "/api/entities", "/api/memos", "/api/me"]) {
          const res = await call(shared, "GET", p, { token: acc.token });
          expect(res.status, p).toBe(200);
          expect(res.body, acc.email + p).toEqual(before.get(acc.email + p));
        }
      const copied = (await call(shared, "GET", "/api/fragments?limit=5000", { token: accounts[0].token })).body as { clientId: string; content: string }[];
      expect(copied.find((f) => f.clientId === "awkward-zero")?.content).toBe("买牛奶\u0000和面包");
    } finally {
      await shared.stop();
    }
  });

  it("keeps a target's send lock and the old address's right to take a change back", async () => {
    const shared = await startService({ database: databaseUrl(testPostgres(), dbName) });
    try {
      const locked = await call(shared, "POST", "/api/auth/code", { body: { kind: "email", target: LOCKED, purpose: "login" } });
      expect(locked.status).toBe(429);
      // Signing in by code with the replaced address takes the change back instead of opening a
      // new, empty account.
      const two = accounts[1];
      const was = before.get(two.email + "/api/me") as { userId: string; fragmentCount: number };
      const token = await codeLogin(shared, two.email);
      const me = (await call(shared, "GET", "/api/me", { token })).body as typeof was & { idents: { value: string }[] };
      expect(me.userId).toBe(was.userId);
      expect(me.fragmentCount).toBe(was.fragmentCount);
      expect(me.idents.map((i) => i.value)).toEqual([two.email]);
    } finally {
      await shared.stop();
    }
  });

  it("passes the client's contract suite against the copy", () => {
    // The same suite the client is held to, run in a child vitest on this copied database.
    const out = execFileSync("npx", ["vitest", "run", "--config", "tests/vitest.config.ts", "service/contract"], {
      cwd: repoRoot,
      env: {
        ...process.env,
        ZORV_TEST_DATABASE: "postgresql",
        ZORV_TEST_PG: JSON.stringify(testPostgres()),
        ZORV_TEST_DATABASE_NAME: dbName,
      },
      timeout: 240_000,
    }).toString();
    expect(out).toMatch(/Tests\s+.*\d+ passed/);
    expect(out).not.toMatch(/failed/);
  }, 300_000);
});
