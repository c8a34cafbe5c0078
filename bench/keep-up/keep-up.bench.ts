// What keeping the views current costs the Main page with 2000 fragments, 100 topics and 200
// entities in memory, in headless Chromium: the periodic full pull (shortened to every 2 s here, a
// few minutes in use) on the stream and on 主题, and the derived read after the poller sees a line
// finish. The page is served by the real local service; its API answers come from a fixture
// (intercepted in the browser), so the collections are exactly the stated sizes. Main-thread time
// is Chromium's TaskDuration over the window; the longest task is what a user could feel as a hitch.
import { it } from "vitest";
import { figureLog, recordFigures } from "../figures.mjs";
import { loadavg } from "node:os";
import type { CDPSession, Page } from "playwright-core";
import { signIn, startService } from "../../tests/support/service";
import release from "../../release/release.json";
import { openMain } from "../../tests/browser/streamPage";
import { makeCollections } from "../../tests/support/knowledgeFixture";

const PULL_EVERY_MS = 2000;
const WINDOW_MS = 20_000;
const { print, printed } = figureLog("keep-up", 62);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs: number[]) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}, n ${xs.length})`;

async function taskMs(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return (metrics.find((m: { name: string }) => m.name === "TaskDuration")?.value ?? 0) * 1000;
}

/** Long tasks (50 ms and more) the page saw since the last call, in ms. */
const longTasks = (page: Page) =>
  page.evaluate(() => {
    const w = window as unknown as { __long?: number[] };
    const seen = w.__long ?? [];
    w.__long = [];
    return seen;
  });

it("keeping the views current with 2000 lines", async () => {
  const service = await startService();
  const data = makeCollections();
  const counts = { fragments: 0, topics: 0 };
  let processing: string | null = null;
  try {
    const { token, email } = await signIn(service);
    const main = await openMain(service, { token, email });
    const { page } = main;
    try {
      await page.context().addInitScript((ms) => {
        (window as unknown as { __ZORV_CONFIG__: object }).__ZORV_CONFIG__ = { keepUpMs: ms, keepUpSettleMs: 100 };
        const w = window as unknown as { __long: number[] };
        w.__long = [];
        new PerformanceObserver((list) => list.getEntries().forEach((e) => w.__long.push(e.duration))).observe({ type: "longtask", buffered: true });
      }, PULL_EVERY_MS);
      await page.route("**/api/**", (route) => {
        const path = new URL(route.request().url()).pathname;
        if (path === "/api/fragments") counts.fragments++;
        if (path === "/api/topics") counts.topics++;
        const history = /^\/api\/entities\/([^/]+)\/history$/.exec(path);
        const fragments = processing ? data.fragments.map((f) => (f.id === processing ? { ...f, state: "processing" } : f)) : data.fragments;
        const body =
          path === "/api/fragments" ? fragments
          : path === "/api/topics" ? data.topics
          : path === "/api/folders" ? data.folders
          : path === "/api/entities" ? data.entities
          : history ? data.history(history[1])
          : path === "/api/digests" || path === "/api/memos" ? []
          : path === "/api/insights" ? { enabled: false, items: [] }
          : path === "/api/usage" ? { period: "", byTask: [], limit: 1, throttled: false, lastBatchLog: "" }
          : path === "/api/fragments/pending" ? { fragments: processing ? [{ id: processing }] : [], reminders: [] }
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
      print("collections", `${data.fragments.length} fragments, ${data.topics.length} topics, ${data.entities.length} entities`);
      print("load average (1 min)", loadavg()[0].toFixed(1));

      const nav = (screen: string) => page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: screen }).click();
      /** Main-thread time per second and the long tasks over a window, pulls running or not. */
      async function window(label: string) {
        await page.waitForTimeout(2500);
        await longTasks(page);
        const pullsBefore = counts.fragments;
        const t0 = await taskMs(cdp);
        await page.waitForTimeout(WINDOW_MS);
        const busy = (await taskMs(cdp)) - t0;
        const pulls = counts.fragments - pullsBefore;
        const long = await longTasks(page);
        print(`${label}: full pulls in ${WINDOW_MS / 1000} s`, String(pulls));
        print(`${label}: main-thread time per full pull`, pulls ? `${(busy / pulls).toFixed(1)} ms (${busy.toFixed(0)} ms in all)` : "—");
        print(`${label}: long tasks (≥ 50 ms)`, long.length ? fmt(long) : "none");
      }

      await window("stream, page in view");
      await nav("主题");
      await page.locator(".zorv-topics__chip").first().waitFor();
      await window("主题, page in view");

      // A line finishes: the poller reads the list, then the derived collections are read again.
      const cycles: number[] = [];
      const hitches: number[] = [];
      for (let run = 0; run < 7; run++) {
        processing = data.fragments[run].id;
        await page.waitForTimeout(4000); // a full pull brings the line in as processing; the poller watches it
        await longTasks(page);
        const topicsBefore = counts.topics;
        const t0 = await taskMs(cdp);
        processing = null;
        const until = Date.now() + 10_000;
        while (counts.topics === topicsBefore && Date.now() < until) await page.waitForTimeout(50);
        await page.waitForTimeout(400);
        cycles.push((await taskMs(cdp)) - t0);
        hitches.push(Math.max(0, ...(await longTasks(page))));
      }
      print("a line finishes → list and derived read applied: main-thread time", fmt(cycles));
      print("the same: longest task (0 = none of 50 ms or more)", fmt(hitches));
    } finally {
      await main.close();
    }
  } finally {
    await service.stop();
  }
  recordFigures("keep-up", "bash bench/keep-up.sh", printed, { headlines: [/^keep-up: stream, .*main-thread time per full pull/, /^keep-up: a line finishes/] });
});
