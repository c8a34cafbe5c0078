// The archive download of a 5,000-line account: a zip that `unzip` opens and `sha256sum -c`
// verifies, its Markdown holding every line exactly once and its JSON every record, nothing of
// another account in it, and no archive without a session.
import { execFileSync, spawnSync } from "node:child_process";
import { appendFileSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { seedPostgres, seedSql, seedSqlite, yearOfLines, type SeedLine } from "../support/bulk-seed";
import { signIn, startService, testPostgres, type RunningService } from "../support/service";

const LINES = 5000;
const now = Date.now();
// Seven lines share each moment, so pages of the archive end in the middle of a tie.
const mine: SeedLine[] = yearOfLines(LINES, 200, now).map((l, i) => ({
  ...l,
  capturedAt: new Date(now - 200 * 86_400_000 + Math.floor(i / 7) * 60_000).toISOString(),
}));
mine[17] = { ...mine[17], content: "第一行\n第二行：多行的一条" };
const theirs: SeedLine[] = [
  { content: "别人的账号里的秘密计划", capturedAt: new Date(now - 3_600_000).toISOString(), category: "工作" },
  { content: "另一个人的购物清单", capturedAt: new Date(now - 7_200_000).toISOString() },
];

let service: RunningService;
let token: string;
let work: string;

async function userId(t: string): Promise<string> {
  const me = await (await fetch(service.url + "/api/me", { headers: { authorization: `Bearer ${t}` } })).json();
  return me.userId;
}

beforeAll(async () => {
  service = await startService();
  token = (await signIn(service, "archive-owner@example.com")).token;
  const other = (await signIn(service, "archive-other@example.com")).token;
  const [me, them] = [await userId(token), await userId(other)];
  await service.stop();
  const sql = seedSql(me, mine) + "\n" + seedSql(them, theirs, "f-other-");
  if (service.database) seedPostgres(service.database, testPostgres().password, sql);
  else seedSqlite(`${service.dataDir}/mirelle.db`, sql);
  await service.start();
  work = mkdtempSync(path.join(tmpdir(), "mirelle-archive-"));
}, 60_000);
afterAll(async () => {
  await service?.stop();
});

/** The Markdown item each line becomes: continuation lines indented, the category in full-width parentheses. */
const item = (l: SeedLine) => "- " + l.content.replace(/\n/g, "\n  ") + (l.category ? `（${l.category}）` : "");

describe("archive export", () => {
  let dir: string;
  let files: string[];

  it("answers a zip named for the day, which unzip opens and sha256sum -c verifies", async () => {
    const res = await fetch(service.url + "/api/export/archive", { headers: { authorization: `Bearer ${token}` } });
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toBe("application/zip");
    expect(res.headers.get("content-disposition")).toMatch(/^attachment; filename="mirelle-archive-\d{4}-\d{2}-\d{2}\.zip"$/);
    const zip = path.join(work, "archive.zip");
    writeFileSync(zip, Buffer.from(await res.arrayBuffer()));
    dir = path.join(work, "out");
    execFileSync("unzip", ["-q", zip, "-d", dir]);
    const names = readdirSync(dir);
    expect(names).toHaveLength(3);
    files = [".json", ".md"].map((end) => names.find((n) => n.startsWith("mirelle-") && n.endsWith(end)) ?? "");
    expect(files.every(Boolean) && names.includes("SHA256SUMS"), names.join(", ")).toBe(true);
    const check = spawnSync("sha256sum", ["-c", "SHA256SUMS"], { cwd: dir, encoding: "utf8" });
    expect(check.status, check.stderr).toBe(0);
    expect(check.stdout.trim().split("\n").sort()).toEqual([`${files[0]}: OK`, `${files[1]}: OK`]);
  });

  it("holds every line once in the Markdown and every record in the JSON, none of another account's", () => {
    const md = readFileSync(path.join(dir, files[1]), "utf8");
    expect(md).toContain(`共 ${LINES} 条。`);
    const items = new Map<string, number>();
    for (const block of md.split(/\n(?=- |## |\n)/)) {
      const text = block.replace(/^\n+/, "").replace(/\n+$/, "");
      if (text.startsWith("- ")) items.set(text, (items.get(text) ?? 0) + 1);
    }
    expect(items.size).toBe(LINES);
    const missing = mine.map(item).filter((i) => items.get(i) !== 1);
    expect(missing).toEqual([]);

    const doc = JSON.parse(readFileSync(path.join(dir, files[0]), "utf8"));
    expect(doc.fragments).toHaveLength(LINES);
    expect(new Set(doc.fragments.map((f: { content: string }) => f.content))).toEqual(new Set(mine.map((l) => l.content)));
    expect(doc.topics).toEqual(expect.arrayContaining(["工作", "学习"]));
    expect(doc.fragments[0]).toMatchObject({ id: expect.any(String), capturedAt: expect.any(String), state: "ready" });

    for (const f of files) {
      const text = readFileSync(path.join(dir, f), "utf8");
      for (const l of theirs) expect(text).not.toContain(l.content);
    }
  });

  it("fails the check once a file inside is altered", () => {
    appendFileSync(path.join(dir, files[1]), "- 事后加上的一条\n");
    const check = spawnSync("sha256sum", ["-c", "SHA256SUMS"], { cwd: dir, encoding: "utf8" });
    expect(check.status).not.toBe(0);
    expect(check.stdout).toContain(`${files[1]}: FAILED`);
  });

  it("gives an account without lines an archive that still opens and verifies", async () => {
    const fresh = (await signIn(service, "archive-empty@example.com")).token;
    const res = await fetch(service.url + "/api/export/archive", { headers: { authorization: `Bearer ${fresh}` } });
    expect(res.status).toBe(200);
    const zip = path.join(work, "empty.zip");
    writeFileSync(zip, Buffer.from(await res.arrayBuffer()));
    const out = path.join(work, "empty");
    execFileSync("unzip", ["-q", zip, "-d", out]);
    expect(spawnSync("sha256sum", ["-c", "SHA256SUMS"], { cwd: out }).status).toBe(0);
    const json = readdirSync(out).find((n) => n.endsWith(".json"))!;
    expect(JSON.parse(readFileSync(path.join(out, json), "utf8"))).toMatchObject({ fragments: [], topics: [], memos: [] });
  });

  it("refuses a request without a session, or with an ended one", async () => {
    for (const headers of [{}, { authorization: "Bearer not-a-token" }] as Record<string, string>[]) {
      const res = await fetch(service.url + "/api/export/archive", { headers });
      expect(res.status).toBe(401);
      expect(res.headers.get("content-type")).toContain("application/json");
    }
  });
});
