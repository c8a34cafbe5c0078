// Importing over HTTP: each kind of source read and stored as channel "import", a round trip
// of a 2,000-line account through its JSON and Markdown exports, importing again adding
// nothing, memos' archived memos left out on request, and bad files refused one by one.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { flomoHtml, markdownVaultZip, memosDatabase } from "../support/importFixtures";
import { signIn, startService, type RunningService } from "../support/service";
import { zipFiles } from "../support/zipFiles";
import { call, waitUntil, type Answer } from "./http";

let service: RunningService;

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  await service?.stop();
});

async function upload(token: string, name: string, bytes: Buffer | string, modifiedAt = Date.UTC(2025, 5, 1)): Promise<Answer> {
  const res = await fetch(`${service.url}/api/import/parse?name=${encodeURIComponent(name)}&modifiedAt=${modifiedAt}`, {
    method: "POST",
    headers: { authorization: "Bearer " + token, "content-type": "application/octet-stream" },
    body: typeof bytes === "string" ? bytes : new Uint8Array(bytes),
  });
  return { status: res.status, body: await res.json(), headers: res.headers };
}

/** Sends a preview's lines the way the page does: 500 at a time, reminders with the last batch. */
async function importAll(token: string, preview: any, opts: { skipArchived?: boolean } = {}) {
  const lines = preview.lines
    .filter((l: any) => !(opts.skipArchived && l.archived))
    .map(({ existing: _e, archived: _a, ...l }: any) => l);
  let added = 0, existing = 0;
  for (let i = 0; i < lines.length || i === 0; i += 500) {
    const last = i + 500 >= lines.length;
    const out = await call(service, "POST", "/api/fragments/import", {
      token, body: { lines: lines.slice(i, i + 500), memos: last ? preview.memos : [] },
    });
    expect(out.status, JSON.stringify(out.body)).toBe(200);
    added += out.body.added;
    existing += out.body.existing;
  }
  return { added, existing };
}

const fragmentsOf = async (token: string) => (await call(service, "GET", "/api/fragments?limit=5000", { token })).body as any[];
const settled = (token: string) =>
  waitUntil(async () => (await call(service, "GET", "/api/fragments/pending", { token })).body, (p: any) => p.fragments.length === 0, 120_000);

function localDay(iso: string): string {
  const d = new Date(iso);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

describe("each kind of source", () => {
  it("reads a Markdown vault in a zip, on the days its notes name, and importing again adds none", async () => {
    const { token } = await signIn(service);
    const p = await upload(token, "vault.zip", markdownVaultZip());
    expect(p.status, JSON.stringify(p.body)).toBe(200);
    expect(p.body).toMatchObject({ kind: "zip", count: 4, existing: 0, earliest: "2023-11-20", latest: "2024-03-05" });
    expect(await importAll(token, p.body)).toEqual({ added: 4, existing: 0 });
    await settled(token);
    const frags = await fragmentsOf(token);
    const byContent = new Map(frags.map((f) => [f.content, f]));
    expect(localDay(byContent.get("早上跑了五公里 #健康").capturedAt)).toBe("2024-03-05");
    expect(localDay(byContent.get("读完《三体》第一部").capturedAt)).toBe("2023-11-20");
    expect(byContent.get("读完《三体》第一部").tags).toEqual(["读书"]);
    expect(byContent.get("早上跑了五公里 #健康").tags).toEqual(["健康"]);
    for (const f of frags) expect(f).toMatchObject({ channel: "import", state: "ready" });

    const again = await upload(token, "vault.zip", markdownVaultZip());
    expect(again.body).toMatchObject({ count: 4, existing: 4 });
    expect(await importAll(token, again.body)).toEqual({ added: 0, existing: 4 });
    expect(await fragmentsOf(token)).toHaveLength(4);
  });

  it("reads flomo's export with its times and tags, and no markup or script", async () => {
    const { token } = await signIn(service);
    const p = await upload(token, "flomo.html", flomoHtml());
    expect(p.body).toMatchObject({ kind: "flomo", count: 3, earliest: "2021-03-02" });
    await importAll(token, p.body);
    await settled(token);
    const frags = await fragmentsOf(token);
    expect(frags.map((f) => f.content)).toEqual(["- 第一点\n- 第二点", "买 牛奶 和面包 #购物", "第一次用 flomo #灵感"]);
    expect(frags[2].capturedAt).toBe(new Date(2021, 2, 2, 10, 20, 30).toISOString());
    expect(frags[1].tags).toEqual(["购物"]);
    expect(JSON.stringify(frags)).not.toMatch(/alert|<strong>|<script/);
  });

  it("reads memos' database and leaves archived memos out only when asked", async () => {
    const db = memosDatabase();
    const a = (await signIn(service)).token;
    const p = await upload(a, "memos_prod.db", db);
    expect(p.body).toMatchObject({ kind: "memos", count: 3, archived: 1 });
    expect(await importAll(a, p.body)).toEqual({ added: 3, existing: 0 });
    const b = (await signIn(service)).token;
    expect(await importAll(b, (await upload(b, "memos_prod.db", db)).body, { skipArchived: true })).toEqual({ added: 2, existing: 0 });
    await settled(b);
    const frags = await fragmentsOf(b);
    expect(frags.map((f) => f.content).sort()).toEqual(["周末去爬山 #生活", "在 memos 里写的第一条 #读书"].sort());
    expect(frags.find((f) => f.content.startsWith("在 memos"))!.tags).toEqual(["读书"]);
    expect(frags.find((f) => f.content.startsWith("在 memos"))!.capturedAt).toBe("2021-03-02T02:20:30.000Z");
  });
});

describe("bad files", () => {
  it("refuses each bad file with one message and keeps nothing of it", async () => {
    const { token } = await signIn(service);
    const cases: [string, Buffer | string, RegExp][] = [
      ["vault.zip", markdownVaultZip().subarray(0, 200), /压缩包/],
      ["evil.zip", zipFiles([{ name: "ok.md", data: "- 一" }, { name: "../../etc/evil.md", data: "- 二" }]), /不安全的路径/],
      ["memos_prod.db", "not a database at all", /不是 SQLite/],
      ["memos_prod.db", memosDatabase().subarray(0, 4096 + 100), /数据库/],
      ["export.json", '{"fragments": "no"}', /不是 Mirelle/],
      ["flomo.html", "<html><body><p>not flomo</p></body></html>", /flomo/],
      ["photo.jpg", Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10]), /UTF-8/],
    ];
    for (const [name, bytes, says] of cases) {
      const out = await upload(token, name, bytes);
      expect(out.status, name).toBe(422);
      expect(out.body.error, name).toMatch(says);
    }
    // The good file of the same pick goes on.
    expect((await upload(token, "flomo.html", flomoHtml())).body.count).toBe(3);
    expect(await fragmentsOf(token)).toHaveLength(0);
  });

  it("refuses a file over 64 MiB, a batch over 500 lines and lines without an id", async () => {
    const { token } = await signIn(service);
    const big = await upload(token, "big.md", Buffer.alloc(64 * 1024 * 1024 + 1, 0x61));
    expect(big.status).toBe(413);
    const line = { clientId: "imp-x", content: "一", capturedAt: "2024-03-05T04:00:00.000Z" };
    const many = await call(service, "POST", "/api/fragments/import", { token, body: { lines: Array(501).fill(line) } });
    expect(many.status).toBe(400);
    const noId = await call(service, "POST", "/api/fragments/import", { token, body: { lines: [{ ...line, clientId: "" }] } });
    expect(noId.status).toBe(400);
    expect((await call(service, "POST", "/api/fragments/import", { body: { lines: [line] } })).status).toBe(401);
    expect(await fragmentsOf(token)).toHaveLength(0);
  });

  it("reads an upload only for a signed-in user, and takes no body without a length elsewhere", async () => {
    const stranger = await upload("not-a-token", "notes.md", "- 一\n");
    expect(stranger.status).toBe(401);
    const chunked = await fetch(`${service.url}/api/fragments`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: new ReadableStream({ start(c) { c.enqueue(new TextEncoder().encode('{"content":"x"}')); c.close(); } }),
      duplex: "half",
    } as RequestInit);
    expect(chunked.status).toBe(411);
    expect((await chunked.json()).error).toMatch(/长度/);
    expect((await call(service, "GET", "/api/health")).status).toBe(200);  // and it keeps serving
  });
});

describe("a round trip through Mirelle's own exports", () => {
  const N = 2000;
  const words = ["和客户开会过方案", "复习英语单词", "读完《三体》", "晚上跑了五公里", "给妈妈打电话", "报销这个月的发票", "买机票去上海", "下单一本书"];
  let source = "";

  beforeAll(async () => {
    source = (await signIn(service)).token;
    const base = Date.UTC(2026, 0, 1, 1, 0, 0);
    // Seeded in batches (one capture request each would take minutes); lines that name no tags
    // or category are organised by the engine as captures are, and some get a few captures too.
    const lines = Array.from({ length: N - 20 }, (_, n) => ({
      clientId: `rt-${n}`, content: `${words[n % words.length]}，第 ${n} 条`, capturedAt: new Date(base + n * 3_600_000).toISOString(),
    }));
    for (let i = 0; i < lines.length; i += 500)
      expect((await call(service, "POST", "/api/fragments/import", { token: source, body: { lines: lines.slice(i, i + 500) } })).status).toBe(200);
    for (let n = N - 20; n < N; n++)
      await call(service, "POST", "/api/fragments", {
        token: source,
        body: { content: `${words[n % words.length]}，第 ${n} 条`, channel: "hotkey", clientId: `rt-${n}`, capturedAt: new Date(base + n * 3_600_000).toISOString() },
      });
    await settled(source);
    // Tags of the user's own, on some lines, and a reminder.
    const frags = await fragmentsOf(source);
    for (const f of frags.filter((_, i) => i % 100 === 0))
      await call(service, "POST", `/api/fragments/${f.id}/corrections`, { token: source, body: { field: "tag-add", newValue: "我的标签" } });
    await call(service, "POST", "/api/memos", { token: source, body: { fragmentId: frags[0].id, at: "2026-12-31", what: "记得回看" } });
  }, 240_000);

  it("brings every fragment's words, moment, tags and category back from the JSON export", async () => {
    const exported = (await call(service, "GET", "/api/me/export?format=json", { token: source })).body;
    const original = JSON.parse(exported.content);
    expect(original.fragments).toHaveLength(N);
    const target = (await signIn(service)).token;
    const p = await upload(target, exported.filename, exported.content);
    expect(p.body).toMatchObject({ kind: "mirelle-json", count: N, existing: 0 });
    expect(await importAll(target, p.body)).toEqual({ added: N, existing: 0 });
    await settled(target);
    const key = (f: any) => `${f.capturedAt}|${f.content}`;
    const back = new Map((await fragmentsOf(target)).map((f) => [key(f), f]));
    expect(back.size).toBe(N);
    for (const f of original.fragments) {
      const g = back.get(key(f));
      expect(g, key(f)).toBeDefined();
      expect(g.tags, key(f)).toEqual(f.tags);
      expect(g.category ?? null, key(f)).toEqual(f.category ?? null);
      expect(g.channel).toBe("import");
      expect(g.state).toBe("ready");
    }
    const memos = (await call(service, "GET", "/api/memos", { token: target })).body;
    expect(memos).toHaveLength(1);
    expect(memos[0]).toMatchObject({ what: "记得回看", at: "2026-12-31" });
    expect(back.get(key(original.fragments.find((f: any) => f.id === original.memos[0].fragmentId)))!.id).toBe(memos[0].fragmentId);

    // Imported again, and into the account it came from: nothing is added.
    expect((await upload(target, exported.filename, exported.content)).body.existing).toBe(N);
    expect(await importAll(target, p.body)).toEqual({ added: 0, existing: N });
    expect((await upload(source, exported.filename, exported.content)).body.existing).toBe(N);
  }, 240_000);

  it("brings the words, days and categories back from the Markdown export", async () => {
    const exported = (await call(service, "GET", "/api/me/export?format=markdown", { token: source })).body;
    const original = await fragmentsOf(source);
    const target = (await signIn(service)).token;
    const p = await upload(target, exported.filename, exported.content);
    expect(p.body).toMatchObject({ kind: "mirelle-markdown", count: N });
    await importAll(target, p.body);
    await settled(target);
    const key = (f: any) => `${localDay(f.capturedAt)}|${f.content}`;
    const back = new Map((await fragmentsOf(target)).map((f) => [key(f), f]));
    for (const f of original) {
      const g = back.get(key(f));
      expect(g, key(f)).toBeDefined();
      expect(g.category ?? null, key(f)).toEqual(f.category ?? null);
    }
    expect((await call(service, "GET", "/api/memos", { token: target })).body).toMatchObject([{ what: "记得回看", at: "2026-12-31" }]);
    // Into the account it came from: the same words on the same day are already there.
    expect((await upload(source, exported.filename, exported.content)).body.existing).toBe(N);
  }, 240_000);
});
