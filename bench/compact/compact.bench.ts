// Figures for the Compact layout at 390 × 844 in headless Chromium: frame times while scrolling the
// compact stream with 2000 fragments (all within its 14 days), and the time from pressing "扔一条"
// until the Capture sheet's field takes keys. The fragments are seeded through the real local
// service's API and reach the page by its own pull.
import { it } from "vitest";
import { figureLog, recordFigures } from "../figures.mjs";
import { loadavg } from "node:os";
import type { Page } from "playwright-core";
import { signIn, startService } from "../../tests/support/service";
import { openMain } from "../../tests/browser/streamPage";
import { makeFragments } from "../../tests/support/streamFixture";

const COUNT = 2000;
const SHEET_OPENINGS = 20;

const { print, printed } = figureLog("compact", 60);
const started = Date.now();
const step = (what: string) => console.error(`(compact bench, ${((Date.now() - started) / 1000).toFixed(0)} s) ${what}`);
const ms = (x: number) => `${x.toFixed(1)} ms`;
const quantile = (xs: number[], q: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const spread = (xs: number[]) =>
  `median ${ms(quantile(xs, 0.5))}, p95 ${ms(quantile(xs, 0.95))}, p99 ${ms(quantile(xs, 0.99))}, max ${ms(Math.max(...xs))}`;

/** Scrolls the compact content area by `stepPx` a frame to its end; yields the frame intervals. */
function scrollThrough(page: Page, stepPx: number, maxFrames: number) {
  return page.evaluate(
    ({ stepPx, maxFrames }) =>
      new Promise<{ frames: number[]; height: number; travelled: number; maxCards: number }>((resolve) => {
        const scroller = document.querySelector(".zorv-m-content")!;
        scroller.scrollTop = 0;
        const frames: number[] = [];
        let last = 0;
        let maxCards = 0;
        const step = (t: number) => {
          frames.push(t - last);
          last = t;
          maxCards = Math.max(maxCards, document.querySelectorAll(".zorv-m-card").length);
          const before = scroller.scrollTop;
          scroller.scrollTop += stepPx;
          if (scroller.scrollTop === before || frames.length >= maxFrames) {
            resolve({ frames: frames.slice(1), height: scroller.scrollHeight, travelled: scroller.scrollTop, maxCards });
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

it("compact layout figures", async () => {
  const service = await startService();
  try {
    const { token, email } = await signIn(service);
    const seed = makeFragments(COUNT, { days: 13 });
    for (const [i, f] of seed.entries()) {
      const body = { content: i % 3 === 0 ? `${f.content}。这条写得长一些，好让卡片上有三行字，再补一句收尾的话。` : f.content, channel: "hotkey", clientId: `bench-${i}`, capturedAt: f.capturedAt };
      const res = await fetch(service.url + "/api/fragments", {
        method: "POST",
        headers: { "content-type": "application/json", authorization: "Bearer " + token },
        body: JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`seed ${i}: ${res.status}`);
    }
    for (let t = 0; t < 300; t++) {
      const res = await fetch(service.url + "/api/fragments/pending", { headers: { authorization: "Bearer " + token } });
      if (((await res.json()).fragments ?? []).length === 0) break;
      await new Promise((r) => setTimeout(r, 1000));
    }

    step("seeded and processed");
    const main = await openMain(service, { token, email, viewport: { width: 390, height: 844 } });
    const { page } = main;
    try {
      await page.locator(".zorv-m-card").first().waitFor({ timeout: 120_000 });
      await page.waitForTimeout(3000);
      step("stream drawn");
      const days = await page.locator(".zorv-m-day").count();
      const shown = await page.evaluate(() => [...document.querySelectorAll(".zorv-m-day")].reduce((n, d) => n + Number(d.getAttribute("data-count")), 0));

      const { frames, height, travelled, maxCards } = await scrollThrough(page, 120, 4000);
      const over = (limit: number) => ((100 * frames.filter((f) => f > limit).length) / frames.length).toFixed(1);
      print(`scroll, 120 px a frame, ${(travelled / 1000).toFixed(0)}k of ${(height / 1000).toFixed(0)}k px (${frames.length} frames)`, spread(frames));
      print("frames over 16.7 ms / 33.4 ms", `${over(16.7)} % / ${over(33.4)} %`);
      print("fragments in the stream / day sections / most cards in the page at once", `${shown} / ${days} / ${maxCards}`);

      step("scrolled");
      // The same page with the cards hidden: what this machine gives an almost empty scroll right now.
      await page.addStyleTag({ content: ".zorv-m-card { visibility: hidden !important; }" });
      const bare = (await scrollThrough(page, 120, 4000)).frames;
      print("baseline: the same scroll with the cards hidden", `median ${ms(quantile(bare, 0.5))}, p95 ${ms(quantile(bare, 0.95))}, over 33.4 ms ${((100 * bare.filter((f) => f > 33.4).length) / bare.length).toFixed(1)} %`);
      await page.addStyleTag({ content: ".zorv-m-card { visibility: visible !important; }" });
      await page.evaluate(() => (document.querySelector(".zorv-m-content")!.scrollTop = 0));

      step("baseline scrolled");
      // "扔一条" → the sheet's field focused: from the press (the pointer event's own time stamp)
      // to the focus that lets keys in.
      await page.evaluate(() => {
        const w = window as any;
        w.__pressAt = 0;
        w.__focusAt = 0;
        document.addEventListener("pointerdown", (e) => ((e.target as Element).closest(".zorv-m-fab") ? (w.__pressAt = e.timeStamp) : null), true);
        document.addEventListener("focusin", (e) => ((e.target as Element).matches(".zorv-m-capture__field") ? (w.__focusAt = performance.now()) : null), true);
      });
      const toKeys: number[] = [];
      const fab = page.getByRole("button", { name: "扔一条" });
      const sheet = page.getByRole("dialog", { name: "扔一条" });
      for (let r = 0; r < SHEET_OPENINGS; r++) {
        await page.evaluate(() => ((window as any).__focusAt = 0));
        await fab.click();
        await page.waitForFunction(() => (window as any).__focusAt > 0);
        toKeys.push(await page.evaluate(() => (window as any).__focusAt - (window as any).__pressAt));
        await page.keyboard.type("测");
        if ((await sheet.getByRole("textbox").inputValue()) !== "测") throw new Error("the sheet did not take the key");
        await sheet.getByRole("textbox").fill("");
        await page.mouse.click(195, 60);
        await sheet.waitFor({ state: "detached" });
      }
      print(`press "扔一条" → the sheet takes keys (${SHEET_OPENINGS} openings)`, `median ${ms(quantile(toKeys, 0.5))}, p95 ${ms(quantile(toKeys, 0.95))}, min ${ms(Math.min(...toKeys))}, max ${ms(Math.max(...toKeys))}`);
      print("machine load while measuring (1-minute load average, 2 cores)", loadavg()[0].toFixed(1));
    } finally {
      await main.close();
    }
  } finally {
    await service.stop();
  }
  recordFigures("compact", "bash bench/compact.sh", printed, { headlines: [/^compact: frames over/, /^compact: press "扔一条"/] });
});
