// Figures for the Stream view with 2000 fragments in headless Chromium: Main page start to the first
// drawn Day board from the local cache, the JavaScript heap the page keeps once started, and frame
// times while scrolling through every board. The fragments are seeded through the real local
// service's API and reach the page's cache by its own pull.
import { it } from "vitest";
import { figureLog, recordFigures } from "../figures.mjs";
import type { Page } from "playwright-core";
import { signIn, startService } from "../../tests/support/service";
import { openMain } from "../../tests/browser/streamPage";
import { makeFragments } from "../../tests/support/streamFixture";

const COUNT = 2000;
const STARTS = 7;

const { print, printed } = figureLog("stream", 56);
const ms = (x: number) => `${x.toFixed(1)} ms`;
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// Resolves with the times (ms since navigation) when the Stream view was built and of the first frame
// after a Day board card exists.
const FIRST_BOARD_PROBE = `
  window.__firstBoard = new Promise((resolve) => {
    let view = 0;
    const mo = new MutationObserver(() => {
      if (!view && document.querySelector(".zorv-stream")) view = performance.now();
      if (!document.querySelector(".zorv-day__item")) return;
      mo.disconnect();
      requestAnimationFrame(() => resolve({ view, board: performance.now() }));
    });
    mo.observe(document, { childList: true, subtree: true });
  });
`;

async function scrollThrough(page: Page, stepPx: number, maxFrames: number) {
  return page.evaluate(
    ({ stepPx, maxFrames }) =>
      new Promise<{ frames: number[]; maxCards: number; height: number; travelled: number }>((resolve) => {
        const stream = document.querySelector(".zorv-stream")!;
        let scroller: Element = document.scrollingElement!;
        for (let el = stream.parentElement; el; el = el.parentElement) {
          const o = getComputedStyle(el).overflowY;
          if ((o === "auto" || o === "scroll") && el.scrollHeight > el.clientHeight) {
            scroller = el;
            break;
          }
        }
        const frames: number[] = [];
        let maxCards = 0;
        let last = performance.now();
        const start = scroller.scrollTop;
        const step = (t: number) => {
          frames.push(t - last);
          last = t;
          maxCards = Math.max(maxCards, document.querySelectorAll("[data-fragment-id]").length);
          const before = scroller.scrollTop;
          scroller.scrollTop += stepPx;
          if (scroller.scrollTop === before || frames.length >= maxFrames) {
            resolve({ frames: frames.slice(1), maxCards, height: scroller.scrollHeight, travelled: scroller.scrollTop - start });
          } else requestAnimationFrame(step);
        };
        requestAnimationFrame((t) => {
          last = t;
          requestAnimationFrame(step);
        });
      }),
    { stepPx, maxFrames },
  );
}

it("stream view figures", async () => {
  const service = await startService();
  try {
    const { token, email } = await signIn(service);
    const seed = makeFragments(COUNT, { days: 30 });
    for (const [i, f] of seed.entries()) {
      const body = { content: i % 3 === 0 ? `${f.content}。这条写得长一些，好让整理出来的笔记有好几行。然后再补一句收尾的话，说明下一步要做什么。` : f.content, channel: "hotkey", clientId: `bench-${i}`, capturedAt: f.capturedAt };
      const res = await fetch(service.url + "/api/fragments", {
        method: "POST",
        headers: { "content-type": "application/json", authorization: "Bearer " + token },
        body: JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`seed ${i}: ${res.status}`);
    }
    // Let the rule engine finish, so the page pulls settled records.
    for (let t = 0; t < 300; t++) {
      const res = await fetch(service.url + "/api/fragments/pending", { headers: { authorization: "Bearer " + token } });
      if (((await res.json()).fragments ?? []).length === 0) break;
      await new Promise((r) => setTimeout(r, 1000));
    }

    const main = await openMain(service, { token, email });
    const { page } = main;
    try {
      // The first start has no cache: it pulls, draws and writes the cache the measured starts load.
      await page.waitForFunction((key) => (JSON.parse(localStorage.getItem(key) ?? "{}").fragments ?? []).length >= 2000, `zorv.cache.v1:${email}`, { timeout: 60_000 });
      await page.addInitScript(FIRST_BOARD_PROBE);
      const starts: number[] = [];
      const loaded: number[] = [];
      const viewToBoard: number[] = [];
      for (let r = 0; r < STARTS; r++) {
        await page.reload();
        const { view, board } = await page.evaluate(() => (window as any).__firstBoard as Promise<{ view: number; board: number }>);
        starts.push(board);
        viewToBoard.push(board - view);
        loaded.push(await page.evaluate(() => (performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming).domContentLoadedEventEnd));
      }
      const spread = (xs: number[]) => `median ${ms(quantile(xs, 0.5))}, min ${ms(Math.min(...xs))}, max ${ms(Math.max(...xs))}`;
      print(`start → first drawn Day board, cache of ${COUNT} (${STARTS} starts)`, spread(starts));
      print("  of which: start → page scripts done (DOMContentLoaded)", spread(loaded));
      print("  of which: Stream view built → first Day board drawn", spread(viewToBoard));

      // What the Main page's script keeps after a start from the cache, the page left alone.
      const cdp = await page.context().newCDPSession(page);
      await page.reload();
      await page.evaluate(() => (window as any).__firstBoard);
      await page.waitForTimeout(8000);
      await cdp.send("HeapProfiler.collectGarbage");
      const heap = await cdp.send("Runtime.getHeapUsage");
      print("JavaScript heap 8 s after a start from the cache (after GC)", `${(heap.usedSize / 1048576).toFixed(1)} MiB used of ${(heap.totalSize / 1048576).toFixed(1)} MiB`);
      await cdp.detach();

      await page.waitForTimeout(3000);
      const { frames, maxCards, height, travelled } = await scrollThrough(page, 120, 2400);
      const over = (limit: number) => ((100 * frames.filter((f) => f > limit).length) / frames.length).toFixed(1);
      print(`scroll, 120 px a frame over ${(travelled / 1000).toFixed(0)}k of ${(height / 1000).toFixed(0)}k px (${frames.length} frames)`, `median ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}, p99 ${ms(quantile(frames, 0.99))}, max ${ms(Math.max(...frames))}`);
      print("frames over 16.7 ms / 33.4 ms", `${over(16.7)} % / ${over(33.4)} %`);
      print("most fragment cards in the page at once", `${maxCards} of ${COUNT}`);

      // The same scroll with the cards hidden: what this machine gives an almost empty page right now.
      await page.addStyleTag({ content: ".zorv-day__item { display: none !important; }" });
      await page.evaluate(() => document.querySelectorAll("*").forEach((el) => el.scrollTop && (el.scrollTop = 0)));
      const bare = (await scrollThrough(page, 120, 2400)).frames;
      print("baseline: the same scroll with the cards hidden", `median ${ms(quantile(bare, 0.5))}, p95 ${ms(quantile(bare, 0.95))}, over 33.4 ms ${((100 * bare.filter((f) => f > 33.4).length) / bare.length).toFixed(1)} %`);
      print("machine load while measuring (1-minute load average, 2 cores)", (await import("node:os")).loadavg()[0].toFixed(1));
    } finally {
      await main.close();
    }
  } finally {
    await service.stop();
  }
  recordFigures("stream", "bash bench/stream.sh", printed, { headlines: [/^stream: start → first drawn Day board/, /^stream: frames over/] });
});
