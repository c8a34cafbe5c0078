// First draw of the 主题, 文件夹 and 实体 views in headless Chromium with 2000 fragments, 100 topics
// and 200 entities in memory. The page is served by the real local service; its API answers come
// from a fixture (intercepted in the browser), so the collections are exactly the stated sizes.
// Script time is Chromium's own ScriptDuration across switching to the view and its first frame.
import { it } from "vitest";
import { figureLog, recordFigures } from "../figures.mjs";
import { loadavg } from "node:os";
import type { CDPSession, Page } from "playwright-core";
import { signIn, startService } from "../../tests/support/service";
import release from "../../release/release.json";
import { openMain } from "../../tests/browser/streamPage";
import { makeCollections } from "../../tests/support/knowledgeFixture";

const RUNS = 9;
const { print, printed } = figureLog("knowledge", 58);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs: number[]) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;

async function metrics(cdp: CDPSession): Promise<Record<string, number>> {
  const { metrics: list } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(list.map((m: { name: string; value: number }) => [m.name, m.value]));
}

/** Switches to `screen` and waits for its first frame; answers script and whole-task time in ms. */
async function firstDraw(page: Page, cdp: CDPSession, screen: string, ready: string) {
  const before = await metrics(cdp);
  const wall = await page.evaluate(
    ({ screen, ready }) =>
      new Promise<number>((resolve) => {
        const nav = document.querySelector('nav[aria-label="导航"]')!;
        const button = [...nav.querySelectorAll("button")].find((b) => b.textContent?.trim().startsWith(screen))!;
        const t0 = performance.now();
        button.click();
        const wait = () => (document.querySelector(ready) ? requestAnimationFrame(() => resolve(performance.now() - t0)) : requestAnimationFrame(wait));
        wait();
      }),
    { screen, ready },
  );
  const after = await metrics(cdp);
  return { script: (after.ScriptDuration - before.ScriptDuration) * 1000, task: (after.TaskDuration - before.TaskDuration) * 1000, wall };
}

it("knowledge views first draw", async () => {
  const service = await startService();
  const data = makeCollections();
  try {
    const { token, email } = await signIn(service);
    const main = await openMain(service, { token, email });
    const { page } = main;
    try {
      await page.route("**/api/**", (route) => {
        const path = new URL(route.request().url()).pathname;
        const history = /^\/api\/entities\/([^/]+)\/history$/.exec(path);
        const body =
          path === "/api/fragments" ? data.fragments
          : path === "/api/topics" ? data.topics
          : path === "/api/folders" ? data.folders
          : path === "/api/entities" ? data.entities
          : history ? data.history(history[1])
          : path === "/api/digests" || path === "/api/memos" ? []
          : path === "/api/insights" ? { enabled: false, items: [] }
          : path === "/api/usage" ? { period: "", byTask: [], limit: 1, throttled: false, lastBatchLog: "" }
          : path === "/api/fragments/pending" ? { fragments: [], reminders: [] }
          : path === "/api/app-version" ? { builtAt: release.builtAt }
          : undefined;
        // What the fixture does not hold (the account's settings, newer reads) the real service answers.
        if (body === undefined) return route.continue();
        return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(body) });
      });
      await page.reload();
      await page.waitForFunction(() => document.querySelectorAll("[data-fragment-id]").length > 0, null, { timeout: 60_000 });
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable");
      const views = [
        ["主题", "topics", ".zorv-topics__members"],
        ["文件夹", "folders", ".zorv-ftree__cell"],
        ["实体", "entities", ".zorv-entities__skeleton"],
      ] as const;
      const figures = new Map(views.map(([, id]) => [id, { script: [] as number[], task: [] as number[], wall: [] as number[] }]));
      for (let run = 0; run < RUNS; run++) {
        for (const [screen, id, ready] of views) {
          await firstDraw(page, cdp, "设置", "nav");
          await page.waitForTimeout(150);
          const f = await firstDraw(page, cdp, screen, ready);
          const into = figures.get(id)!;
          into.script.push(f.script);
          into.task.push(f.task);
          into.wall.push(f.wall);
        }
      }
      print("collections", `${data.fragments.length} fragments, ${data.topics.length} topics, ${data.entities.length} entities`);
      print("load average (1 min)", loadavg()[0].toFixed(1));
      for (const [, id] of views) {
        const f = figures.get(id)!;
        print(`${id}: script time, switch → first frame (${RUNS} runs)`, fmt(f.script));
        print(`${id}: main-thread task time (script, style, layout)`, fmt(f.task));
        print(`${id}: wall time, click → first frame`, fmt(f.wall));
      }
    } finally {
      await main.close();
    }
  } finally {
    await service.stop();
  }
  recordFigures("knowledge", "bash bench/knowledge.sh", printed, { headlines: [/^knowledge: entities: wall time, click → first frame/] });
});
