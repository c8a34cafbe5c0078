// Figures for the front-end core with 2000 fragments. The fragments come from the real local
// service (seeded through its API), so they carry the fields the service really sends.
import { it } from "vitest";
import { figureLog, recordFigures } from "../figures.mjs";
import { signIn, startService } from "../../tests/support/service";
import { loadCache, saveCache, cacheKey } from "../../web/core/cache";
import { mergeOutbox, writeOutbox, type OutboxItem } from "../../web/core/outbox";
import { fragments, replaceList, type Fragment } from "../../web/core/records";
import { pullAll } from "../../web/core/sync";
import { searchFragments } from "../../web/core/text";
import { freshCore } from "../../web/core/testkit";

const COUNT = 2000;
const RUNS = 15;

const WORDS = ["明天", "下午三点", "和小王", "开会", "讨论", "新版本", "发布计划", "记得", "买牛奶", "读完", "那本书", "周末", "去公园", "跑步", "项目", "预算", "整理", "笔记", "给妈妈", "打电话"];

function line(i: number): string {
  const parts: string[] = [];
  for (let k = 0; k < 12; k++) parts.push(WORDS[(i * 7 + k * 3) % WORDS.length]);
  return `${parts.join("")}（第${i}条）`;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(fn: () => void, runs = RUNS): number {
  fn();
  const xs: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t = performance.now();
    fn();
    xs.push(performance.now() - t);
  }
  return median(xs);
}

async function timeAsync(fn: () => Promise<unknown>, runs: number): Promise<number[]> {
  const xs: number[] = [];
  for (let r = 0; r < runs; r++) {
    const t = performance.now();
    await fn();
    xs.push(performance.now() - t);
  }
  return xs;
}

const { print, printed } = figureLog("web-core", 52);
const ms = (x: number) => `${x.toFixed(2)} ms`;

it("front-end core figures", async () => {
  const service = await startService();
  try {
    const { token, email } = await signIn(service);
    const seedStart = performance.now();
    for (let i = 0; i < COUNT; i++) {
      const res = await fetch(service.url + "/api/fragments", {
        method: "POST",
        headers: { "content-type": "application/json", authorization: "Bearer " + token },
        body: JSON.stringify({ content: line(i), channel: "hotkey", clientId: `bench-${i}`, capturedAt: new Date(Date.UTC(2026, 9, 1) + i * 60000).toISOString() }),
      });
      if (!res.ok) throw new Error(`seed ${i}: ${res.status}`);
    }
    print(`seeding ${COUNT} fragments through the API`, ms(performance.now() - seedStart));

    const store = freshCore({ serviceUrl: () => service.url, fetch: (i, init) => globalThis.fetch(i, init) });
    store.setItem("zorv.token", token);
    store.setItem("zorv.email", email);

    const pulls = await timeAsync(() => pullAll(), 5);
    print(`full pull from the local service (${fragments.length} fragments)`, `median ${ms(median(pulls))}, first ${ms(pulls[0])}`);
    const pulled: Fragment[] = fragments.slice();

    print("cache record size", `${(store.getItem(cacheKey())!.length / 1024).toFixed(0)} K characters`);
    print("saveCache", ms(time(() => saveCache())));
    print("loadCache", ms(time(() => void loadCache())));

    for (const q of ["牛奶", "第1999条", "不存在的词"]) {
      const hits = searchFragments(q).length;
      print(`searchFragments("${q}") → ${hits} hits`, ms(time(() => void searchFragments(q), 50)));
    }

    const queued: OutboxItem[] = Array.from({ length: 50 }, (_, i) => ({
      clientId: `queued-${i}`, content: line(i), capturedAt: new Date().toISOString(), email, tries: 0,
    }));
    // Ten of the 50 are already held by the service, so the merge drops items too.
    for (let i = 0; i < 10; i++) pulled[i * 100].clientId = `queued-${i}`;
    print(
      "mergeOutbox with 50 queued items (10 already held)",
      ms(time(() => {
        replaceList(fragments, pulled);
        writeOutbox(queued);
        mergeOutbox();
      })),
    );
  } finally {
    await service.stop();
  }
  recordFigures("web-core", "bash bench/web-core.sh", printed, { headlines: [/^web-core: full pull/, /^web-core: mergeOutbox/] });
});
