// A year of notes, 30,000 lines: the Main page holds the newest 2000 and reads the rest from the
// service as the user goes back — the stream's older pages to the very first day, search over all
// lines (a two-character word, pinyin initials), a topic's week half a year ago and an entity's
// first mention. Screenshots of the older pages and of search's service heading, day and night.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { seedSql, seedSqlite, yearOfLines } from "../support/bulk-seed";
import { signIn, startService, type RunningService } from "../support/service";
import { openMain, poll, screenshot, textOf, zoneWhereItIs } from "./streamPage";
import { weekKey } from "../../web/core/text";
import type { Browser } from "playwright-core";

const DAY = 86_400_000;
const LINES = 30_000;
const now = Date.now();
const shell = "在鼓浪屿捡到一枚贝壳，回去做成风铃";
const shellAt = new Date(now - 335 * DAY).toISOString();
const sixMonthsAgo = now - 182 * DAY;
const weekLine = "半年前那周：和甲方对完了合同条款";

let service: RunningService;
let account: { token: string; email: string };
let browser: Browser;

beforeAll(async () => {
  service = await startService();
  account = await signIn(service, "a-year@example.com");
  const me = await (await fetch(service.url + "/api/me", { headers: { authorization: `Bearer ${account.token}` } })).json();
  await service.stop();
  const lines = yearOfLines(LINES, 365, now, [
    { content: shell, capturedAt: shellAt },
    { content: weekLine, capturedAt: new Date(sixMonthsAgo).toISOString(), category: "工作" },
  ]);
  seedSqlite(`${service.dataDir}/mirelle.db`, seedSql(me.userId, lines));
  await service.start();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

const nav = (page: Page, name: string) => page.getByRole("navigation", { name: "导航" }).getByRole("button", { name }).click();

async function open(hour = 11) {
  const main = await openMain(service, { ...account, browser, timezoneId: zoneWhereItIs(hour) });
  await main.page.waitForFunction(() => !document.getElementById("boot"));
  await main.page.locator(".zorv-day").first().waitFor();
  return main;
}

/**
 * Scrolls the stream to its lower edge until `done` holds in the page, reading page after page.
 * It gives up only when the oldest board stops moving back for `stallLimit` rounds in a row, so a
 * slow machine needing more rounds per page is not mistaken for a stream that stopped reading.
 */
async function scrollBack(page: Page, done: () => Promise<boolean>, stallLimit = 60): Promise<void> {
  let stalls = 0;
  let reached = -1;
  while (stalls < stallLimit) {
    if (await done()) return;
    const at = await oldestOffset(page);
    stalls = at > reached ? 0 : stalls + 1;
    reached = Math.max(reached, at);
    await page.evaluate(() => {
      const box = document.querySelector(".zorv-content")!;
      box.scrollTop = box.scrollHeight;
    });
    await page.waitForFunction(() => document.querySelector(".zorv-older")?.getAttribute("data-state") !== "loading", undefined, { timeout: 10_000 });
  }
  const edge = await page.evaluate(() => document.querySelector(".zorv-older")?.outerHTML ?? "no lower edge");
  throw new Error(`the stream did not reach back far enough: ${edge}, oldest board ${await oldestOffset(page)}`);
}

/** Brings the header of the board of a day offset to the top of the window. */
async function showDay(page: Page, offset: number): Promise<void> {
  // Again and again: boards above settle their heights once their cards are measured.
  for (let i = 0; i < 3; i++) {
    await page.evaluate((o) => {
      const day = document.querySelector(`.zorv-day[data-day-offset="${o}"]`)!;
      const box = document.querySelector(".zorv-content")!;
      box.scrollTop += day.getBoundingClientRect().top - 180;
    }, offset);
    await page.waitForTimeout(400);
  }
}

const oldestOffset = (page: Page) =>
  page.evaluate(() => Math.max(...[...document.querySelectorAll(".zorv-day")].map((d) => Number(d.getAttribute("data-day-offset")))));

describe("a year of notes in the browser", () => {
  it("holds 2000 lines, and scrolls back page by page to the first month and the very first day", async () => {
    const main = await open();
    const { page } = main;
    try {
      const cached = await page.evaluate(() => {
        const key = Object.keys(localStorage).find((k) => k.startsWith("zorv.cache.v1:"))!;
        return JSON.parse(localStorage.getItem(key)!).fragments.length;
      });
      expect(cached).toBe(2000);
      const heldBack = await oldestOffset(page);
      expect(heldBack).toBeLessThan(40);

      // Without the service the stream ends where the held lines end, quietly.
      await page.route("**/api/fragments?before=*", (route) => route.abort("internetdisconnected"));
      await page.evaluate(() => {
        const box = document.querySelector(".zorv-content")!;
        box.scrollTop = box.scrollHeight;
      });
      await expect.poll(() => textOf(page.locator(".zorv-older__line")), poll).toBe("更早的记录在服务器上，联网后往下翻就能接着看");
      await page.waitForTimeout(300);
      await screenshot(page, "history-stream-offline-day");
      expect(await oldestOffset(page)).toBe(heldBack);
      await page.unroute("**/api/fragments?before=*");
      await page.evaluate(() => window.dispatchEvent(new Event("online")));

      await scrollBack(page, async () => (await oldestOffset(page)) >= heldBack + 3);
      await showDay(page, heldBack + 2);
      await screenshot(page, "history-stream-older-day");

      await scrollBack(page, async () => (await page.locator(".zorv-older[data-state=end]").count()) > 0);
      expect(await oldestOffset(page)).toBeGreaterThanOrEqual(364);
      await page.waitForTimeout(300);
      await screenshot(page, "history-stream-end-day");
      await expect.poll(() => textOf(page.locator(".zorv-older__line")), poll).toContain("再往前就没有了");
      // The first line of the year is drawn on the last board, and the cache kept its size.
      const last = page.locator(".zorv-day").last();
      await last.scrollIntoViewIfNeeded();
      await expect.poll(() => textOf(last.locator("[data-fragment-id]").last()), poll).toContain("第 1 条");
      expect(
        await page.evaluate(() => {
          const key = Object.keys(localStorage).find((k) => k.startsWith("zorv.cache.v1:"))!;
          return JSON.parse(localStorage.getItem(key)!).fragments.length;
        }),
      ).toBe(2000);
    } finally {
      await main.close();
    }
  });

  it("searches every line: a two-character word and pinyin initials find a line from eleven months ago", async () => {
    for (const [palette, hour] of [["day", 11], ["night", 22]] as const) {
      const main = await open(hour);
      const { page } = main;
      try {
        if (palette === "night") {
          const held = await oldestOffset(page);
          await scrollBack(page, async () => (await oldestOffset(page)) >= held + 3);
          await showDay(page, held + 2);
          await screenshot(page, "history-stream-older-night");
        }
        await nav(page, "检索");
        const field = page.getByRole("textbox", { name: "搜索" });
        for (const q of ["贝壳", "glyjd"]) {
          await field.fill(q);
          await field.press("Enter");
          const service = page.getByRole("region", { name: "服务器上的结果" });
          await expect.poll(() => textOf(service.locator(".zorv-search__header")), poll).toMatch(/服务器上另找到 \d+ 条/);
          await expect.poll(() => textOf(service.locator(".zorv-result, [data-fragment-id]")), poll).toContain("鼓浪屿");
          // Held lines are searched here at once; this one lies beyond them.
          expect(await page.getByRole("region", { name: "搜索结果" }).locator(".zorv-search__header").first().textContent()).toContain("0 条结果");
        }
        await page.waitForTimeout(500);
        await screenshot(page, `history-search-service-${palette}`);
        // The card opens the detail sheet though the line is not among the held ones.
        await page.getByRole("region", { name: "服务器上的结果" }).getByText("鼓浪屿", { exact: false }).first().click();
        const sheet = page.getByRole("dialog", { name: "碎片详情" });
        await sheet.waitFor();
        expect(await sheet.textContent()).toContain("贝壳");
        await sheet.getByRole("button", { name: "关闭" }).click();
      } finally {
        await main.close();
      }
    }
  });

  it("shows a topic's week from six months ago, read from the service", async () => {
    const main = await open();
    const { page } = main;
    try {
      await nav(page, "主题");
      await page.getByRole("listitem").filter({ hasText: "工作" }).first().click();
      const target = weekKey(new Date(sixMonthsAgo).toISOString());
      const week = page.locator(".zorv-topics__week");
      for (let i = 0; i < 40 && (await week.getAttribute("data-week")) !== target; i++) {
        await page.getByRole("button", { name: "上一周" }).click();
      }
      expect(await week.getAttribute("data-week")).toBe(target);
      await expect.poll(() => page.locator(".zorv-topics__members").textContent(), poll).toContain(weekLine);
      expect(await page.locator(".zorv-topics__members [data-fragment-id]").count()).toBeGreaterThan(5);
    } finally {
      await main.close();
    }
  });

  it("reaches an entity's first mention, a year back", async () => {
    const main = await open();
    const { page } = main;
    try {
      await nav(page, "实体");
      await page.getByRole("button", { name: /王老师/ }).first().click();
      const skeleton = page.locator(".zorv-entities__skeleton");
      await expect.poll(() => textOf(skeleton.locator("li[data-fragment-id]")), poll).toContain("第 1 条");
      expect(await skeleton.locator("li[data-fragment-id]").count()).toBeGreaterThanOrEqual(200);
    } finally {
      await main.close();
    }
  });
});
