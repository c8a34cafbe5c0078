// How the Compact layout looks at phone size under the day, dusk and night skies (the stream,
// every tab, the Capture sheet, search and the detail sheet), and the Capture panel at desktop
// size, with a fixture rich enough to fill every screen.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { signIn, startService, type RunningService } from "../support/service";
import { serveCompactFixture } from "./compactFixture";
import { openMain, poll, screenshot, zoneWhereItIs } from "./streamPage";

const PHONE = { width: 390, height: 844 };

let service: RunningService;
let account: { token: string; email: string };

beforeAll(async () => {
  service = await startService();
  account = await signIn(service);
});
afterAll(async () => {
  await service?.stop();
});

const tab = (page: Page, name: string) => page.getByRole("navigation", { name: "标签栏" }).getByRole("button", { name, exact: true });

describe.each([
  ["day", 11],
  ["dusk", 18],
  ["night", 22],
])("%s sky", (sky, hour) => {
  it("the compact stream, its tabs and overlays", async () => {
    const now = new Date();
    const main = await openMain(service, { ...account, viewport: PHONE, timezoneId: zoneWhereItIs(hour, now), seed: [] });
    const { page } = main;
    try {
      await serveCompactFixture(page, now, sky !== "night");
      await page.reload();
      await page.locator(".zorv-m-card").first().waitFor();
      await page.waitForTimeout(3500); // the sky's first cross-fade and the stars settle
      const onSky = await page.evaluate(() => document.documentElement.style.getPropertyValue("--on-sky"));
      expect(onSky).toMatch(/^#[0-9A-F]{6}$/i);
      expect(await page.locator(".zorv-m-memo").count()).toBe(2);
      await screenshot(page, `compact-stream-${sky}`);
      if (sky === "dusk") return main.close();

      await page.getByRole("button", { name: "扔一条" }).click();
      await page.getByRole("dialog", { name: "扔一条" }).getByRole("textbox").fill("下班路上想到：周报可以改成每天一句");
      await page.waitForTimeout(600);
      await screenshot(page, `compact-capture-sheet-${sky}`);
      await page.mouse.click(200, 80); // the backdrop closes it and keeps the text
      await page.getByRole("dialog", { name: "扔一条" }).waitFor({ state: "detached" });

      await page.getByRole("button", { name: "检索" }).click();
      await page.getByRole("dialog", { name: "检索" }).getByRole("textbox").fill("咖啡");
      await page.waitForTimeout(600);
      await screenshot(page, `compact-search-${sky}`);
      await page.locator(".zorv-m-search__row").first().click();
      await page.getByRole("dialog", { name: "碎片详情" }).waitFor();
      await page.waitForTimeout(600);
      await screenshot(page, `compact-detail-${sky}`);
      await page.getByRole("button", { name: "关闭" }).click();
      await page.getByRole("dialog", { name: "碎片详情" }).waitFor({ state: "detached" });

      await tab(page, "主题").click();
      await page.locator(".zorv-m-topic").first().click();
      await page.waitForTimeout(500);
      await screenshot(page, `compact-tab-topics-${sky}`);
      await page.getByRole("button", { name: "实体", exact: true }).click();
      await page.locator(".zorv-m-entity").first().click();
      await screenshot(page, `compact-tab-entities-${sky}`);

      await tab(page, "文件夹").click();
      await page.getByRole("button", { name: /会议与进度/ }).click();
      await page.waitForTimeout(500);
      await screenshot(page, `compact-tab-folders-${sky}`);

      await tab(page, "洞察").click();
      await page.getByRole("region", { name: "每周回礼" }).waitFor();
      await screenshot(page, `compact-tab-insights-${sky}`);

      await tab(page, "我的").click();
      await page.getByRole("button", { name: /导出文稿/ }).click();
      await expect.poll(() => page.locator(".zorv-m-toast").textContent(), poll).toBe("导出：待接入（mac 端已有）");
      await screenshot(page, `compact-tab-me-${sky}`);
      await main.close();
    } catch (e) {
      await main.browser.close();
      throw e;
    }
  });
});

describe.each([
  ["day", 11],
  ["night", 22],
])("Capture panel, %s", (palette, hour) => {
  it("opens over the Desktop shell with its header, hint and the hotkey", async () => {
    const main = await openMain(service, {
      ...account,
      viewport: { width: 1280, height: 800 },
      timezoneId: zoneWhereItIs(hour),
      seed: [{ key: "zorv.hotkey", value: "Ctrl+Shift+K" }],
    });
    const { page } = main;
    try {
      await page.getByRole("navigation", { name: "导航" }).waitFor();
      await page.keyboard.press("Control+Shift+K");
      const panel = page.getByRole("dialog", { name: "扔给我" });
      await panel.waitFor();
      expect(await panel.textContent()).toContain("Ctrl + Shift + K");
      await page.keyboard.type("一句话扔进来看看");
      await page.waitForTimeout(500);
      await screenshot(page, `capture-panel-${palette}`);
      await main.close();
    } catch (e) {
      await main.browser.close();
      throw e;
    }
  });
});
