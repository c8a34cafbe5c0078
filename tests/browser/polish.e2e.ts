// The small things around moving through the Main page: a start that wears the hour's palette from
// its first frame, screens that open at their top, and 检索 ready to type into.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { signIn, startService, type RunningService } from "../support/service";
import { openMain, poll, zoneWhereItIs } from "./streamPage";

let service: RunningService;
let browser: Browser;
let account: { token: string; email: string };

beforeAll(async () => {
  service = await startService();
  browser = await launchChromium();
  account = await signIn(service);
  for (let k = 0; k < 40; k++) {
    const res = await fetch(`${service.url}/api/fragments`, {
      method: "POST",
      headers: { "content-type": "application/json", authorization: `Bearer ${account.token}` },
      body: JSON.stringify({ content: `第 ${k + 1} 条：把今天想到的记下来`, channel: "hotkey", clientId: `polish-${k}`, capturedAt: new Date(Date.now() - k * 3_600_000).toISOString() }),
    });
    expect(res.ok).toBe(true);
  }
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

describe("moving through the Main page", () => {
  it.each([
    ["night", 22, "rgb(22, 23, 27)"],
    ["day", 10, "rgb(245, 240, 229)"],
  ])("a start by %s wears the palette of the hour while the page's code still loads, and says nothing at first", async (_, hour, paper) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: "zh-CN", timezoneId: zoneWhereItIs(hour) });
    try {
      const page = await context.newPage();
      let release: () => void = () => {};
      const held = new Promise<void>((r) => (release = r));
      // The page's own script waits until the first frame has been looked at.
      await page.route(/\/assets\/main-[^/]*\.js$/, async (route) => {
        await held;
        await route.continue();
      });
      await page.goto(service.url + "/", { waitUntil: "commit" });
      await page.locator("#boot").waitFor({ state: "attached" });
      const look = await page.evaluate(() => ({
        background: getComputedStyle(document.documentElement).backgroundColor,
        note: getComputedStyle(document.getElementById("boot")!).opacity,
      }));
      expect(look).toEqual({ background: paper, note: "0" });
      release();
      await page.getByRole("region", { name: "登录" }).waitFor();
      expect(await page.evaluate(() => document.documentElement.hasAttribute("data-boot-sky"))).toBe(false);
    } finally {
      await context.close();
    }
  });

  it("opens each screen at its top and 检索 with the field taking keys", async () => {
    const main = await openMain(service, { ...account, browser });
    try {
      const { page } = main;
      const content = page.locator("main.zorv-content");
      await expect.poll(() => page.locator("[data-fragment-id]").count(), poll).toBeGreaterThan(10);
      await content.evaluate((el) => (el.scrollTop = 1200));
      expect(await content.evaluate((el) => el.scrollTop)).toBeGreaterThan(0);
      await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: "设置" }).click();
      await page.getByRole("region", { name: "设置" }).waitFor();
      expect(await content.evaluate((el) => el.scrollTop)).toBe(0);

      await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: "检索" }).click();
      const field = page.getByRole("textbox", { name: "搜索" });
      await field.waitFor();
      await expect.poll(() => field.evaluate((el) => el === document.activeElement), poll).toBe(true);
      await page.keyboard.type("想到");
      expect(await field.inputValue()).toBe("想到");
    } finally {
      await main.close();
    }
  });
});
