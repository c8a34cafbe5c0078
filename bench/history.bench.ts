// Everything an account holds, at scale. One account of 100,000 lines over three years beside one
// of 2,000, on SQLite and on PostgreSQL (two instances): every request of the full pull (read
// again with nothing changed, and first after a change), search over all lines, an older stream
// page, a topic's old week and an entity's mentions; in the browser, reaching the stream's end to
// drawn cards and typing a search to drawn results. Then 1,000,000 lines over 200 accounts on
// PostgreSQL: captures per second and p99 at 16 clients against an empty database.
// The lines are written straight into the store (tests/support/bulk-seed.ts) with the service
// stopped; the service then indexes them for search in the background, which is timed too.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { it } from "vitest";
import { commandOf, recordFigures, type Figure } from "./figures.mjs";
import { seedSql, seedSqlite, yearOfLines } from "../tests/support/bulk-seed";
import { createDatabase, databaseUrl, psql, startPostgres, stopPostgres, type PgCluster } from "../tests/support/postgres";
import { signIn, startService, type RunningService } from "../tests/support/service";
import { launchChromium } from "../tests/support/chromium";
import { openMain } from "../tests/browser/streamPage";

const DAY = 86_400_000;
const BIG = Number(process.env.BENCH_LINES ?? 100_000);
const LOAD_LINES = Number(process.env.BENCH_LOAD_LINES ?? 1_000_000);
const now = Date.now();
const print = (line: string) => process.stdout.write(`history ${line}\n`);
// The figures of this run for bench/results/history.json, written at its end.
const figuresOfRun: Figure[] = [];
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x: number) => `${x.toFixed(1)} ms`;

interface Account {
  token: string;
  userId: string;
}

async function get(s: RunningService[], a: Account, path: string, i = 0): Promise<{ ms: number; body: any }> {
  const t = performance.now();
  const res = await fetch(s[i % s.length].url + path, { headers: { authorization: `Bearer ${a.token}` } });
  const text = await res.text();
  const took = performance.now() - t;
  if (!res.ok) throw new Error(`${path}: ${res.status} ${text.slice(0, 200)}`);
  return { ms: took, body: JSON.parse(text) };
}
async function post(s: RunningService, a: Account, path: string, body: unknown): Promise<number> {
  const t = performance.now();
  const res = await fetch(s.url + path, {
    method: "POST",
    headers: { authorization: `Bearer ${a.token}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  await res.text();
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return performance.now() - t;
}

async function account(s: RunningService, email: string): Promise<Account> {
  const { token } = await signIn(s, email);
  const me = await (await fetch(s.url + "/api/me", { headers: { authorization: `Bearer ${token}` } })).json();
  return { token, userId: me.userId };
}

const SHELL = "在鼓浪屿捡到一枚贝壳，回去做成风铃";
function seedOf(a: Account, lines: number, days: number, prefix: string): string {
  return seedSql(a.userId, yearOfLines(lines, days, now, [{ content: SHELL, capturedAt: new Date(now - 700 * DAY).toISOString() }]), prefix);
}

function psqlInput(c: PgCluster, db: string, sql: string): void {
  execFileSync("psql", ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-f", "-", databaseUrl(c, db)], {
    input: sql, env: { ...process.env, PGPASSWORD: c.password }, maxBuffer: 1 << 30, stdio: ["pipe", "ignore", "pipe"], timeout: 1_800_000,
  });
}

const PULL = ["/api/fragments?limit=2000", "/api/topics", "/api/folders", "/api/entities", "/api/digests", "/api/insights", "/api/usage", "/api/memos"];

/** `after`: null reads again with nothing changed; a number reads that many ms after a change. */
async function pullFigures(s: RunningService[], a: Account, reps: number, after: number | null): Promise<Map<string, number[]>> {
  const entities = (await get(s, a, "/api/entities")).body as { id: string }[];
  const paths = [...PULL, ...entities.slice(0, 8).map((e) => `/api/entities/${e.id}/history`)];
  const out = new Map<string, number[]>(paths.map((p) => [p.startsWith("/api/entities/e") ? "/api/entities/{id}/history" : p, []]));
  for (let r = 0; r < reps; r++) {
    if (after !== null) {
      // A change every derived answer rests on: a capture, processed.
      await post(s[0], a, "/api/fragments", { content: `又记一条：和客户开会过方案 ${r}`, channel: "hotkey", clientId: `cold-${Date.now()}-${r}`, capturedAt: new Date().toISOString() });
      for (;;) {
        const p = await get(s, a, "/api/fragments/pending");
        if (p.body.fragments.length === 0) break;
        await new Promise((res) => setTimeout(res, 50));
      }
      if (after > 0) await new Promise((res) => setTimeout(res, after));
    }
    // The pull sends its reads at once.
    await Promise.all(
      paths.map(async (p, i) => {
        const key = p.startsWith("/api/entities/e") ? "/api/entities/{id}/history" : p;
        out.get(key)!.push((await get(s, a, p, i)).ms);
      }),
    );
  }
  return out;
}

async function waitIndexed(count: () => number): Promise<number> {
  const t = performance.now();
  while (count() > 0) await new Promise((r) => setTimeout(r, 250));
  return (performance.now() - t) / 1000;
}

async function engineRun(name: string, s: RunningService[], small: Account, big: Account) {
  print(`### ${name}`);
  print("");
  print("p95 of each read of the full pull (its reads sent at once): read again with nothing changed / 2 s after a change (a capture, processed) / right after it");
  print("");
  print("| request | 2,000 lines | 100,000 lines | ratio |");
  print("|---|---|---|---|");
  const modes: (number | null)[] = [null, 2000, 0];
  const smallRuns = [], bigRuns = [];
  for (const m of modes) {
    smallRuns.push(await pullFigures(s, small, m === null ? 40 : 12, m));
    bigRuns.push(await pullFigures(s, big, m === null ? 40 : 12, m));
  }
  const worst = [0, 0, 0];
  for (const key of smallRuns[0].keys()) {
    const a = smallRuns.map((r) => pct(r.get(key)!, 95));
    const b = bigRuns.map((r) => pct(r.get(key)!, 95));
    b.forEach((x, i) => (worst[i] = Math.max(worst[i], x)));
    print(`| ${key} | ${a.map(ms).join(" / ")} | ${b.map(ms).join(" / ")} | ${b.map((x, i) => (x / a[i]).toFixed(2)).join(" / ")} |`);
  }
  figuresOfRun.push(
    { measure: `full pull of ${BIG.toLocaleString("en")} lines, the slowest read's p95 with nothing changed, ${name}`, value: ms(worst[0]), goal: "≤ 50 ms", met: worst[0] <= 50, headline: name.startsWith("SQLite") },
    { measure: `the same right after a change, ${name}`, value: ms(worst[2]), goal: "≤ 50 ms", met: worst[2] <= 50, headline: name.startsWith("SQLite") },
  );
  print("");
  print("| search over all 100,000 lines | hits | p50 | p95 |");
  print("|---|---|---|---|");
  const all: number[] = [];
  for (const q of ["贝壳", "猫", "客户", "开会过方案", "glyjd", "kehu", "dl", "第 51234 条", "iPhone15"]) {
    const times: number[] = [];
    let hits = 0;
    for (let r = 0; r < 20; r++) {
      const res = await get(s, big, `/api/fragments/search?q=${encodeURIComponent(q)}`, r);
      times.push(res.ms);
      hits = res.body.length;
    }
    all.push(...times);
    print(`| 「${q}」 | ${hits}${hits === 50 ? " (first 50)" : ""} | ${ms(pct(times, 50))} | ${ms(pct(times, 95))} |`);
  }
  print(`| every query above | | ${ms(pct(all, 50))} | ${ms(pct(all, 95))} |`);
  figuresOfRun.push({
    measure: `search over ${BIG.toLocaleString("en")} lines, p95 over all queries, ${name}`, value: ms(pct(all, 95)), goal: "≤ 50 ms", met: pct(all, 95) <= 50,
    headline: name.startsWith("SQLite"),
  });
  print("");
  const older: number[] = [];
  for (let r = 0; r < 60; r++) {
    const at = new Date(now - ((r * 17) % 1090) * DAY - 3_600_000).toISOString();
    older.push((await get(s, big, `/api/fragments?before=${encodeURIComponent(at)}&limit=200`, r)).ms);
  }
  const topics = (await get(s, big, "/api/topics")).body as { id: string; name: string }[];
  const work = topics.find((t) => t.name === "工作")!;
  const weeks = (await get(s, big, `/api/topics/${work.id}/weeks`)).body as { week: string }[];
  const weekTimes: number[] = [];
  for (let r = 0; r < 30; r++) weekTimes.push((await get(s, big, `/api/topics/${work.id}/members?week=${weeks[(r * 7) % weeks.length].week}`, r)).ms);
  const person = ((await get(s, big, "/api/entities")).body as { id: string; displayName: string }[]).find((e) => e.displayName === "王老师")!;
  const mention: number[] = [];
  for (let r = 0; r < 30; r++) mention.push((await get(s, big, `/api/entities/${person.id}/mentions?limit=200`, r)).ms);
  print("| read further back, 100,000 lines | p50 | p95 |");
  print("|---|---|---|");
  print(`| GET /api/fragments?before=…&limit=200 (cursors across three years) | ${ms(pct(older, 50))} | ${ms(pct(older, 95))} |`);
  print(`| GET /api/topics/{id}/members?week=… (工作, ${weeks.length} weeks) | ${ms(pct(weekTimes, 50))} | ${ms(pct(weekTimes, 95))} |`);
  print(`| GET /api/entities/{id}/mentions?limit=200 (王老师) | ${ms(pct(mention, 50))} | ${ms(pct(mention, 95))} |`);
  print("");
}

async function browserRun(s: RunningService, big: Account) {
  const browser = await launchChromium();
  const main = await openMain(s, { token: big.token, email: "big@example.com", browser });
  const { page } = main;
  try {
    await page.waitForFunction(() => !document.getElementById("boot"));
    await page.locator(".zorv-day").first().waitFor();
    await page.waitForTimeout(1500);
    // Reaching the end: from the scroll that brings the edge near to the first frame after the
    // older page was laid out (the edge leaves "loading" in the same commit that draws the boards).
    const older: number[] = [];
    for (let r = 0; r < 12; r++) {
      older.push(
        await page.evaluate(
          () =>
            new Promise<number>((resolve, reject) => {
              const box = document.querySelector(".zorv-content")!;
              const edge = document.querySelector(".zorv-older")!;
              const t = performance.now();
              let seen = false;
              const watch = new MutationObserver(() => {
                const state = edge.getAttribute("data-state");
                if (state === "loading") seen = true;
                else if (seen) {
                  watch.disconnect();
                  requestAnimationFrame(() => resolve(performance.now() - t));
                }
              });
              watch.observe(edge, { attributes: true, attributeFilter: ["data-state"] });
              setTimeout(() => reject(new Error(`no older page: ${edge.outerHTML}`)), 10_000);
              box.scrollTop = box.scrollHeight;
            }),
        ),
      );
      await page.waitForTimeout(100);
    }
    await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: "检索" }).click();
    const field = page.getByRole("textbox", { name: "搜索" });
    const search: number[] = [];
    for (const q of ["预热", "贝壳", "glyjd", "客户", "kehu", "第 51234 条", "开会过方案", "猫", "dl", "iPhone15", "贝壳"]) {
      await field.fill(q);
      const took = await page.evaluate(
        () =>
          new Promise<number>((resolve, reject) => {
            const input = document.querySelector<HTMLInputElement>("input[aria-label=搜索]")!;
            const t = performance.now();
            // Resolves on the first frame after the service's answer was drawn for this submission.
            const results = () => document.querySelector(".zorv-search__service");
            let seen = false;
            const watch = new MutationObserver(() => {
              const state = results()?.getAttribute("data-state");
              if (state === "loading") seen = true;
              else if (seen && state) {
                watch.disconnect();
                requestAnimationFrame(() => resolve(performance.now() - t));
              }
            });
            watch.observe(document.querySelector(".zorv-search")!, { attributes: true, childList: true, subtree: true, attributeFilter: ["data-state"] });
            setTimeout(() => reject(new Error("no service results")), 10_000);
            input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
          }),
      );
      if (q !== "预热") search.push(took);
    }
    print("| in the browser, 100,000 lines (SQLite) | p50 | p95 |");
    print("|---|---|---|");
    print(`| stream: reaching the end → the older page's board drawn (12 pages) | ${ms(pct(older, 50))} | ${ms(pct(older, 95))} |`);
    print(`| search: Enter → the service's results drawn (10 queries) | ${ms(pct(search, 50))} | ${ms(pct(search, 95))} |`);
    figuresOfRun.push(
      { measure: "browser: the older page's day board drawn, p95", value: ms(pct(older, 95)), goal: "≤ 100 ms", met: pct(older, 95) <= 100 },
      { measure: "browser: search results drawn, p95", value: ms(pct(search, 95)), goal: "≤ 150 ms", met: pct(search, 95) <= 150 },
    );
    print("");
  } finally {
    await main.close();
    await browser.close();
  }
}

/** 16 clients capturing into 16 accounts at once: captures per second and p99 of one capture. */
async function captureLoad(s: RunningService[], accounts: Account[], total: number): Promise<{ perSecond: number; p99: number }> {
  const times: number[] = [];
  let next = 0;
  const t = performance.now();
  await Promise.all(
    accounts.map(async (a, c) => {
      for (;;) {
        const n = next++;
        if (n >= total) return;
        times.push(
          await post(s[n % s.length], a, "/api/fragments", {
            content: `第${n}条：明天下午三点和张伟开会，讨论《增长黑客》里的方案`, channel: "hotkey", clientId: `load-${c}-${n}`, capturedAt: new Date().toISOString(),
          }),
        );
      }
    }),
  );
  return { perSecond: total / ((performance.now() - t) / 1000), p99: pct(times, 99) };
}

/** Lines for many accounts at once, made by the database itself; triggers are left out (no derived answer is read). */
function manyAccountsSql(userIds: string[], lines: number): string {
  const ids = userIds.map((u) => `'${u}'`).join(",");
  return `
SET session_replication_role = replica;
INSERT INTO fragments(id, user_id, content, content_hash, media_type, captured_at, ingested_at, channel, state, summary, category, tags,
  process_location, model_version, search_doc, search_grams, search_rev, search_indexed_rev)
SELECT 'f-many-' || i, (ARRAY[${ids}])[1 + i % ${userIds.length}],
  c, md5(c), 'text', to_char(to_timestamp(${Math.floor(now / 1000)} - (i % 94608000) ) AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
  to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), 'hotkey', 'ready', c, (ARRAY['工作','学习','阅读','健康','家庭','财务'])[1 + i % 6], '[]',
  'local', 'rule-engine-v1', c || E'\\n' || 'kehukaihui khkh', ' ' || c || ' ', 0, 0
FROM (SELECT i, '和客户开会过方案，第 ' || i || ' 条，写周报' AS c FROM generate_series(1, ${lines}) AS i) AS s;
SET session_replication_role = DEFAULT;
VACUUM (ANALYZE) fragments;
CHECKPOINT;`;
}

it("everything an account holds, at scale", async () => {
  print(`run ${new Date().toISOString()}, load average before: ${load()}`);
  print("");

  // SQLite: one service, its file written while it is stopped.
  const lite = await startService();
  const small = await account(lite, "small@example.com");
  const big = await account(lite, "big@example.com");
  await lite.stop();
  let t = performance.now();
  const file = `${lite.dataDir}/mirelle.db`;
  seedSqlite(file, seedOf(small, 2000, 60, "f-small-"));
  seedSqlite(file, seedOf(big, BIG, 1095, "f-big-"));
  const seeded = (performance.now() - t) / 1000;
  t = performance.now();
  await lite.start();
  const ready = performance.now() - t;
  const indexed = await waitIndexed(() =>
    Number(execFileSync("sqlite3", [file, "SELECT count(*) FROM fragments WHERE search_indexed_rev IS NULL OR search_indexed_rev <> search_rev"]).toString()),
  );
  print(`SQLite: ${BIG + 2000} lines written in ${seeded.toFixed(1)} s; service ready ${ms(ready)} after start (index not yet built); every line indexed ${indexed.toFixed(1)} s later, in the background`);
  print("");
  try {
    await engineRun("SQLite, one instance", [lite], small, big);
    await browserRun(lite, big);
  } finally {
    await lite.stop();
  }

  let cluster: PgCluster | undefined;
  try {
    cluster = await startPostgres({ durable: true });
    const env = { PGPASSWORD: cluster.password };
    const name = createDatabase(cluster, "history");
    psql(cluster, "postgres", `ALTER DATABASE ${name} SET work_mem = '16MB'`);
    const database = databaseUrl(cluster, name);
    let a = await startService({ database, env });
    const pgSmall = await account(a, "small@example.com");
    const pgBig = await account(a, "big@example.com");
    await a.stop();
    t = performance.now();
    psqlInput(cluster, name, seedOf(pgSmall, 2000, 60, "f-small-") + "\n" + seedOf(pgBig, BIG, 1095, "f-big-") + "\nANALYZE;");
    const pgSeeded = (performance.now() - t) / 1000;
    t = performance.now();
    a = await startService({ database, env });
    const pgReady = performance.now() - t;
    const b = await startService({ database, env });
    const pgIndexed = await waitIndexed(() =>
      Number(psql(cluster!, name, "SELECT count(*) FROM fragments WHERE search_indexed_rev IS NULL OR search_indexed_rev <> search_rev")),
    );
    print(`PostgreSQL: ${BIG + 2000} lines written in ${pgSeeded.toFixed(1)} s; first instance ready ${ms(pgReady)} after start; every line indexed ${pgIndexed.toFixed(1)} s later by both instances`);
    print("");
    try {
      await engineRun("PostgreSQL, two instances (requests spread over both)", [a, b], pgSmall, pgBig);
    } finally {
      await Promise.all([a.stop(), b.stop()]);
    }

    // Many accounts: the same capture load on an empty database and on one of LOAD_LINES lines.
    const figures: string[] = [];
    const rates: number[] = [];
    for (const full of [false, true]) {
      const db = createDatabase(cluster, full ? "many" : "empty");
      const url = databaseUrl(cluster, db);
      let s = await startService({ database: url, env });
      const clients: Account[] = [];
      for (let c = 0; c < 16; c++) clients.push(await account(s, `client${c}@example.com`));
      let setup = "";
      if (full) {
        await s.stop();
        const others = Array.from({ length: 184 }, (_, i) => `u-bench-${i}`);
        psql(cluster, db, `INSERT INTO users(id, created_at) SELECT 'u-bench-' || i, '2024-01-01T00:00:00.000Z' FROM generate_series(0, 183) AS i`);
        t = performance.now();
        psqlInput(cluster, db, manyAccountsSql([...clients.map((c) => c.userId), ...others], LOAD_LINES));
        setup = ` (${LOAD_LINES} lines written in ${((performance.now() - t) / 1000).toFixed(0)} s)`;
        s = await startService({ database: url, env });
      }
      psql(cluster, db, "CHECKPOINT");
      try {
        await captureLoad([s], clients, 400); // warm-up
        const r = await captureLoad([s], clients, 3000);
        figures.push(`| ${full ? `${LOAD_LINES.toLocaleString("en")} lines over 200 accounts${setup}` : "empty database"} | ${r.perSecond.toFixed(0)} | ${ms(r.p99)} |`);
        rates.push(r.perSecond);
      } finally {
        await s.stop();
      }
    }
    print("| PostgreSQL, one instance, 16 clients, 3,000 captures | captures/s | p99 of one capture |");
    print("|---|---|---|");
    for (const f of figures) print(f);
    if (rates.length === 2) {
      figuresOfRun.push({
        measure: `captures/s into ${LOAD_LINES.toLocaleString("en")} lines over 200 accounts, against empty (PostgreSQL)`,
        value: `${rates[1].toFixed(0)} against ${rates[0].toFixed(0)} (${(rates[1] / rates[0]).toFixed(2)}×)`,
        goal: "within 1.5×",
        met: rates[0] / rates[1] <= 1.5,
      });
    }
  } finally {
    if (cluster) stopPostgres(cluster);
  }
  print("");
  print(`load average after: ${load()}`);
  recordFigures("history", commandOf("bash bench/history.sh", "BENCH_"), figuresOfRun);
});
