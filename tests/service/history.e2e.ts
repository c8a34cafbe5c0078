// Reading past the full pull: pages before a cursor, search over every line, a topic's weeks and
// their members, an entity's mentions, and the derived answers that stay current while cached.
// Runs on SQLite, and on PostgreSQL with ZORV_TEST_DATABASE=postgresql.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { weekKey } from "../../web/core/text";
import { signIn, startService, type RunningService } from "../support/service";
import { call, waitUntil } from "./http";

let service: RunningService;
let token = "";
let other = "";

const DAY = 86_400_000;
const base = Date.UTC(2026, 0, 5, 2, 0, 0); // a Monday morning in China, a year back from the clock of the tests' lines

const get = async (path: string, as = token) => {
  const out = await call(service, "GET", path, { token: as });
  return out;
};
async function capture(content: string, capturedAt: string, as = token): Promise<{ id: string; capturedAt: string }> {
  const out = await call(service, "POST", "/api/fragments", {
    token: as,
    body: { content, channel: "hotkey", clientId: `c-${Math.random()}`, capturedAt },
  });
  expect(out.status).toBe(201);
  return { id: out.body.fragment.id, capturedAt: out.body.fragment.capturedAt };
}
const settled = (as = token) =>
  waitUntil(() => get("/api/fragments/pending", as).then((r) => r.body), (p: any) => p.fragments.length === 0, 30_000);
const cursorOf = (f: { capturedAt: string; id: string }) => encodeURIComponent(`${f.capturedAt}|${f.id}`);
const ids = (list: { id: string }[]) => list.map((f) => f.id);
const search = async (q: string, as = token) => {
  const out = await get(`/api/fragments/search?q=${encodeURIComponent(q)}`, as);
  expect(out.status).toBe(200);
  return out.body as { id: string; content: string; capturedAt: string }[];
};

const lines = [
  "周末去大理看洱海",
  "和王老师开会谈合同",
  "买了 iPhone15 的手机壳",
  "3月的房租记得转账",
  "重庆的火锅太辣了",
  "读了一篇关于 Rust 的文章",
  "猫",
];

beforeAll(async () => {
  service = await startService();
  token = (await signIn(service, "history@example.com")).token;
  other = (await signIn(service, "neighbour@example.com")).token;
  // Ten weeks of lines, one a day, some of them sharing one moment.
  for (let i = 0; i < 70; i++) await capture(`第${i}天的记录：${lines[i % lines.length]}`, new Date(base + i * DAY).toISOString());
  for (let k = 0; k < 6; k++) await capture(`同一刻的第${k}条`, new Date(base + 30 * DAY + 1000).toISOString());
  // The neighbour writes the same words.
  for (const l of lines) await capture(`邻居：${l}`, new Date(base + 3 * DAY).toISOString(), other);
  await settled();
  await settled(other);
});
afterAll(async () => {
  await service?.stop();
});

describe("pages before a cursor", () => {
  it("walks back through every line once, while new lines arrive between pages", async () => {
    const first = (await get("/api/fragments?limit=20")).body as { id: string; capturedAt: string }[];
    expect(first).toHaveLength(20);
    const seen = new Set(ids(first));
    let last = first.at(-1)!;
    let backdated = "";
    for (let page = 0; page < 20; page++) {
      // A line captured now, and one dated before everything read so far: neither may disturb the walk.
      await capture(`翻页时新来的 ${page}`, new Date().toISOString());
      if (page === 1) backdated = (await capture("补记的旧事", new Date(base - DAY).toISOString())).id;
      const out = await get(`/api/fragments?before=${cursorOf(last)}&limit=20`);
      expect(out.status).toBe(200);
      const list = out.body as { id: string; capturedAt: string }[];
      for (const f of list) {
        expect(seen.has(f.id), `repeated ${f.id}`).toBe(false);
        seen.add(f.id);
        expect(f.capturedAt <= last.capturedAt).toBe(true);
      }
      if (list.length === 0) break;
      last = list.at(-1)!;
    }
    const all = (await get("/api/fragments?limit=5000")).body as { id: string; content: string }[];
    const old = all.filter((f) => !f.content.startsWith("翻页时新来的"));
    expect(old.length).toBe(70 + 6 + 1);
    for (const f of old) expect(seen.has(f.id), `skipped ${f.content}`).toBe(true);
    expect(seen.has(backdated)).toBe(true);
  });

  it("walks back through every line once while another client captures the whole time", async () => {
    const before = (await get("/api/fragments?limit=5000")).body as { id: string }[];
    let writing = true;
    let written = 0;
    const writer = (async () => {
      while (writing) {
        // Now, and now and then dated inside the stretch being walked.
        const at = written % 3 === 2 ? new Date(base + ((written * 7) % 60) * DAY + 500).toISOString() : new Date().toISOString();
        await capture(`同时写进来的第${written++}条`, at);
      }
    })();
    const seen = new Set<string>();
    let page = (await get("/api/fragments?limit=15")).body as { id: string; capturedAt: string }[];
    while (page.length > 0) {
      for (const f of page) {
        expect(seen.has(f.id), `repeated ${f.id}`).toBe(false);
        seen.add(f.id);
      }
      // Every page waits for at least one more line written, so the walk and the writer interleave
      // however fast the engine reads.
      const next = written + 1;
      while (written < next) await new Promise((r) => setTimeout(r, 2));
      page = (await get(`/api/fragments?before=${cursorOf(page.at(-1)!)}&limit=15`)).body;
    }
    writing = false;
    await writer;
    expect(written).toBeGreaterThan(5);
    for (const f of before) expect(seen.has(f.id), `skipped ${f.id}`).toBe(true);
  });

  it("keeps lines of one moment apart by id, and refuses a cursor it cannot read", async () => {
    const all = (await get("/api/fragments?limit=5000")).body as { id: string; capturedAt: string; content: string }[];
    const same = all.filter((f) => f.content.startsWith("同一刻"));
    expect(same).toHaveLength(6);
    const page = (await get(`/api/fragments?before=${cursorOf(same[1])}&limit=2`)).body;
    expect(ids(page)).toEqual([same[2].id, same[3].id]);
    expect((await get("/api/fragments?before=yesterday")).status).toBe(400);
    expect((await get(`/api/fragments?before=${cursorOf(same[0])}&limit=0`)).status).toBe(400);
    expect((await call(service, "GET", `/api/fragments?before=${cursorOf(same[0])}`)).status).toBe(401);
  });

  it("answers only the asking account's lines", async () => {
    const page = (await get(`/api/fragments?before=${encodeURIComponent(new Date().toISOString())}&limit=500`, other)).body;
    expect(page).toHaveLength(lines.length);
    for (const f of page) expect(f.content.startsWith("邻居：")).toBe(true);
  });
});

describe("search over every line", () => {
  const table: [string, string, string][] = [
    ["a one-character word", "猫", "猫"],
    ["a two-character word", "洱海", "洱海"],
    ["mixed Chinese and Latin", "买了 iPhone", "iPhone15"],
    ["digits", "15", "iPhone15"],
    ["a digit and Chinese", "3月", "3月的房租"],
    ["full pinyin", "dali", "大理"],
    ["pinyin initials", "dl", "大理"],
    ["mixed full and initials", "wangls", "王老师"],
    ["the other reading of a polyphonic character", "chongqing", "重庆"],
    ["a syllable typed in part", "erh", "洱海"],
  ];
  it.each(table)("finds %s (%s)", async (_what, q, expected) => {
    const found = await search(q);
    expect(found.length).toBeGreaterThan(0);
    for (const f of found) expect(f.content).not.toMatch(/^邻居/);
    expect(found.some((f) => f.content.includes(expected))).toBe(true);
  });

  it("answers newest first, every line at most once, and pages with a cursor", async () => {
    const found = await search("大理");
    expect(found).toHaveLength(10);
    const times = found.map((f) => f.capturedAt);
    expect([...times].sort().reverse()).toEqual(times);
    const page = (await get(`/api/fragments/search?q=${encodeURIComponent("大理")}&limit=4&before=${cursorOf(found[3])}`)).body;
    expect(ids(page)).toEqual(ids(found.slice(4, 8)));
  });

  it("matches Latin text as typed, like the local search, and finds nothing for a stranger's words", async () => {
    expect(await search("RUST")).toHaveLength(0);
    expect((await search("Rust")).length).toBe(10);
    expect(await search("邻居")).toHaveLength(0);
    expect((await search("邻居", other)).length).toBe(lines.length);
  });

  it("finds a line at once after it is captured or corrected, before and after it is indexed", async () => {
    const { id } = await capture("刚记下的蓝鲸观察", new Date().toISOString());
    expect(ids(await search("蓝鲸"))).toContain(id);
    expect(ids(await search("ljgc"))).toContain(id);
    await settled();
    const fixed = await call(service, "POST", `/api/fragments/${id}/corrections`, { token, body: { field: "tag-add", newValue: "海洋笔记" } });
    expect(fixed.status).toBe(200);
    expect(ids(await search("海洋笔记"))).toContain(id);
    await new Promise((r) => setTimeout(r, 1500)); // the background index catches up
    expect(ids(await search("海洋笔记"))).toContain(id);
    expect(ids(await search("蓝鲸"))).toContain(id);
    const removed = await call(service, "POST", `/api/fragments/${id}/corrections`, { token, body: { field: "tag-remove", oldValue: "海洋笔记" } });
    expect(removed.status).toBe(200);
    expect(ids(await search("海洋笔记"))).not.toContain(id);
  });

  it("refuses an empty or overlong query", async () => {
    expect((await get("/api/fragments/search?q=%20")).status).toBe(400);
    expect((await get(`/api/fragments/search?q=${"长".repeat(101)}`)).status).toBe(400);
    expect((await call(service, "GET", "/api/fragments/search?q=x")).status).toBe(401);
  });
});

describe("topics and entities further back", () => {
  it("lists a topic's weeks and answers the members of an old one", async () => {
    const topics = (await get("/api/topics")).body as { id: string; name: string; memberCount: number }[];
    const work = topics.find((t) => t.name === "工作")!;
    expect(work).toBeDefined();
    const weeks = (await get(`/api/topics/${work.id}/weeks`)).body as { week: string; count: number }[];
    expect(weeks.reduce((n, w) => n + w.count, 0)).toBe(work.memberCount);
    expect([...weeks.map((w) => w.week)].sort().reverse()).toEqual(weeks.map((w) => w.week));
    const oldest = weeks.at(-1)!;
    const members = (await get(`/api/topics/${work.id}/members?week=${oldest.week}`)).body as { capturedAt: string; category: string }[];
    expect(members).toHaveLength(oldest.count);
    for (const m of members) {
      expect(m.category).toBe("工作");
      expect(weekKey(m.capturedAt)).toBe(oldest.week);
    }
    expect((await get(`/api/topics/${work.id}/members?week=soon`)).status).toBe(400);
    expect((await get(`/api/topics/${work.id}/members?week=${oldest.week}`, other)).status).toBe(404);
  });

  it("reads an entity's mentions from the first on, a page at a time", async () => {
    const entities = (await get("/api/entities")).body as { id: string; displayName: string; mentionCount: number }[];
    const teacher = entities.find((e) => e.displayName === "王老师")!;
    expect(teacher).toBeDefined();
    const first = (await get(`/api/entities/${teacher.id}/mentions?limit=4`)).body as { id: string; capturedAt: string; content: string }[];
    expect(first).toHaveLength(4);
    expect(first[0].content).toContain("第1天");
    const rest = (await get(`/api/entities/${teacher.id}/mentions?limit=100&after=${cursorOf(first.at(-1)!)}`)).body;
    expect(first.length + rest.length).toBe(teacher.mentionCount);
    const times = [...first, ...rest].map((f: { capturedAt: string }) => f.capturedAt);
    expect([...times].sort()).toEqual(times);
    expect((await get(`/api/entities/${teacher.id}/mentions`, other)).status).toBe(404);
  });

  it("keeps derived answers current while it keeps them: a capture, a rename and a memo show at once", async () => {
    const before = (await get("/api/topics")).body as { id: string; name: string; memberCount: number }[];
    expect((await get("/api/topics")).body).toEqual(before);
    const work = before.find((t) => t.name === "工作")!;
    await capture("下午和客户开会", new Date().toISOString());
    await settled();
    const after = (await get("/api/topics")).body as { id: string; memberCount: number; displayName?: string }[];
    expect(after.find((t) => t.id === work.id)!.memberCount).toBe(work.memberCount + 1);
    expect((await call(service, "POST", `/api/topics/${work.id}/rename`, { token, body: { name: "上班" } })).status).toBe(200);
    expect(((await get("/api/topics")).body as { id: string; displayName?: string }[]).find((t) => t.id === work.id)!.displayName).toBe("上班");
    const memos = (await get("/api/memos")).body as unknown[];
    expect((await call(service, "POST", "/api/memos", { token, body: { fragmentId: null, at: null, what: "记得浇花" } })).status).toBe(201);
    expect((await get("/api/memos")).body).toHaveLength(memos.length + 1);
    const weeks = (await get(`/api/topics/${work.id}/weeks`)).body as { count: number }[];
    expect(weeks.reduce((n, w) => n + w.count, 0)).toBe(work.memberCount + 1);
  });
});
