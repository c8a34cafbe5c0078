// The running tallies the derived answers read (lines per category, mentions per entity with the
// newest one) against counting every line again: random sequences of captures, category
// corrections, entity removals, topic merges, their undo and renames through the routes, and lines
// removed or moved in time in the store itself. After every step the tallies equal a recount; at
// the end every derived answer equals the one a fresh service gives once the tallies were made
// anew from the lines. Runs on SQLite, and on PostgreSQL with ZORV_TEST_DATABASE=postgresql.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { psql } from "../support/postgres";
import { signIn, startService, testPostgres, type RunningService } from "../support/service";
import { call, waitUntil } from "./http";

let service: RunningService;
const DAY = 86_400_000;

/** Rows of a query, each row's columns joined by "|", in the order the query gives. */
function rows(sql: string): string[] {
  const out = service.database
    ? psql(testPostgres(), new URL(service.database).pathname.slice(1), sql)
    : execFileSync("sqlite3", ["-cmd", ".timeout 10000", "-cmd", "PRAGMA foreign_keys=ON", `${service.dataDir}/mirelle.db`, sql]).toString().trim();
  return out ? out.split("\n") : [];
}
const run = (sql: string) => void rows(sql);

const TALLIES = {
  categories: "SELECT user_id || '|' || category || '|' || lines FROM category_tallies ORDER BY user_id, category",
  categoriesRecounted:
    "SELECT user_id || '|' || category || '|' || count(*) FROM fragments WHERE category IS NOT NULL GROUP BY user_id, category ORDER BY user_id, category",
  entities: "SELECT entity_id || '|' || mentions || '|' || last_at FROM entity_tallies ORDER BY entity_id",
  entitiesRecounted:
    "SELECT fe.entity_id || '|' || count(*) || '|' || max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id " +
    "GROUP BY fe.entity_id ORDER BY fe.entity_id",
};
function expectTalliesRecounted(step: string) {
  expect(rows(TALLIES.categories), step).toEqual(rows(TALLIES.categoriesRecounted));
  expect(rows(TALLIES.entities), step).toEqual(rows(TALLIES.entitiesRecounted));
}

// Lines the rule engine files under different topics, some naming people.
const LINES = [
  "和王老师开会谈合同",
  "晚上跑步五公里",
  "给妈妈打电话，周末回家",
  "读完一章小说《活着》",
  "和李总吃饭聊项目预算",
  "交了房租，信用卡还款",
  "和王老师、张伟一起改方案",
  "复习英语单词半小时",
  "去医院体检，和张伟约了周五",
];

/** A small deterministic generator, so a failing sequence can be run again from its seed. */
function generator(seed: number) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { below: (n: number) => Math.floor(next() * n), pick: <T>(xs: T[]): T => xs[Math.floor(next() * xs.length)] };
}

interface Account {
  token: string;
  userId: string;
}
const get = async (a: Account, path: string) => {
  const res = await call(service, "GET", path, { token: a.token });
  expect(res.status, path).toBe(200);
  return res.body;
};
const post = (a: Account, path: string, body: unknown) => call(service, "POST", path, { token: a.token, body });
const settled = (a: Account) => waitUntil(() => get(a, "/api/fragments/pending"), (p: any) => p.fragments.length === 0, 30_000);

async function account(email: string): Promise<Account> {
  const { token } = await signIn(service, email);
  return { token, userId: (await call(service, "GET", "/api/me", { token })).body.userId };
}

/** One random step; answers what it did, for the failure message. */
async function step(a: Account, g: ReturnType<typeof generator>, n: number): Promise<string> {
  const frags = rows(`SELECT id FROM fragments WHERE user_id = '${a.userId}' ORDER BY id`);
  const topics = ((await get(a, "/api/topics")) as { id: string; name: string; events: { type: string; undoable: boolean }[] }[]);
  const kind = frags.length < 4 ? 0 : g.below(9);
  if (kind <= 2) {
    const content = `${g.pick(LINES)}（${n}）`;
    const at = new Date(Date.now() - g.below(70) * DAY - g.below(DAY)).toISOString();
    const res = await post(a, "/api/fragments", { content, channel: "hotkey", clientId: `t-${n}-${Math.random()}`, capturedAt: at });
    expect(res.status).toBe(201);
    await settled(a);
    return `capture ${content} at ${at}`;
  }
  const id = g.pick(frags);
  if (kind === 3) {
    const name = g.pick([...topics.map((t) => t.name), "跑步", "杂事"]);
    const res = await post(a, `/api/fragments/${id}/corrections`, { field: "category", newValue: name });
    expect(res.status).toBe(200);
    return `category of ${id} to ${name}`;
  }
  if (kind === 4) {
    const named = rows(`SELECT e.name FROM fragment_entities fe JOIN entities e ON e.id = fe.entity_id WHERE fe.fragment_id = '${id}'`);
    if (!named.length) return "no entity to remove";
    const name = g.pick(named);
    expect((await post(a, `/api/fragments/${id}/corrections`, { field: "entity-remove", oldValue: name })).status).toBe(200);
    return `entity ${name} off ${id}`;
  }
  if (kind === 5 && topics.length >= 2) {
    const from = g.pick(topics);
    const into = g.pick(topics.filter((t) => t.id !== from.id));
    expect((await post(a, `/api/topics/${from.id}/merge`, { intoId: into.id })).status).toBe(200);
    return `merge ${from.name} into ${into.name}`;
  }
  if (kind === 6) {
    // Undo the newest undoable step of some topic (a merge, which splits it again, or a rename),
    // else rename one.
    for (const t of topics) {
      const index = t.events.findLastIndex((e) => e.undoable);
      if (index >= 0 && g.below(2) === 0) {
        const res = await post(a, `/api/topics/${t.id}/undo`, { eventIndex: index });
        expect([200, 409]).toContain(res.status);
        return `undo ${t.events[index].type} of ${t.name}: ${res.status}`;
      }
    }
    if (!topics.length) return "no topic";
    const t = g.pick(topics);
    const res = await post(a, `/api/topics/${t.id}/rename`, { name: `${t.name}${n}` });
    expect(res.status).toBe(200);
    return `rename ${t.name}`;
  }
  if (kind === 7) {
    run(`DELETE FROM fragments WHERE id = '${id}'`);
    return `store removes ${id}`;
  }
  const at = new Date(Date.now() - g.below(70) * DAY).toISOString();
  run(`UPDATE fragments SET captured_at = '${at}' WHERE id = '${id}'`);
  return `store moves ${id} to ${at}`;
}

const READS = ["/api/topics", "/api/folders", "/api/entities", "/api/digests", "/api/insights", "/api/usage", "/api/memos"];
async function answers(a: Account): Promise<Record<string, unknown>> {
  const out: Record<string, unknown> = {};
  for (const p of READS) out[p] = await get(a, p);
  for (const e of out["/api/entities"] as { id: string }[]) {
    const h = (await get(a, `/api/entities/${e.id}/history`)) as Record<string, unknown>;
    delete h.generatedAt;
    out[`/api/entities/${e.id}/history`] = h;
  }
  return out;
}

beforeAll(async () => {
  service = await startService();
}, 60_000);
afterAll(async () => {
  await service?.stop();
});

describe("running tallies of the derived answers", () => {
  it("equal a recount after every step of random sequences, and the answers equal those made from scratch", async () => {
    const accounts = [await account("tally-one@example.com"), await account("tally-two@example.com")];
    for (const a of accounts) await post(a, "/api/insights/toggle", { enabled: true });
    const done: string[] = [];
    for (const [i, a] of accounts.entries()) {
      const g = generator(20270103 + i);
      for (let n = 0; n < 45; n++) {
        done.push(await step(a, g, n));
        expectTalliesRecounted(done.slice(-6).join("; "));
      }
    }
    expect(rows(TALLIES.categories).length).toBeGreaterThan(3);
    expect(rows(TALLIES.entities).length).toBeGreaterThan(1);
    expect(done.filter((d) => d.startsWith("merge")).length, done.join("\n")).toBeGreaterThan(0);

    const kept = await Promise.all(accounts.map(answers));
    await service.stop();
    // The tallies made anew from the lines, as the migration first fills them.
    for (const sql of [
      "DELETE FROM category_tallies",
      "INSERT INTO category_tallies(user_id, category, lines) SELECT user_id, category, count(*) FROM fragments WHERE category IS NOT NULL GROUP BY user_id, category",
      "DELETE FROM entity_tallies",
      "INSERT INTO entity_tallies(entity_id, mentions, last_at) SELECT fe.entity_id, count(*), max(f.captured_at) FROM fragment_entities fe JOIN fragments f ON f.id = fe.fragment_id GROUP BY fe.entity_id",
    ])
      run(sql);
    await service.start();
    const fresh = await Promise.all(accounts.map(answers));
    expect(fresh).toEqual(kept);
  }, 240_000);
});
