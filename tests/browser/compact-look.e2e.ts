// How the Compact layout looks at phone size under the day, dusk and night skies (the stream,
// every tab, the Capture sheet, search and the detail sheet), with a fixture rich enough to fill
// every screen.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { signIn, startService, type RunningService } from "../support/service";
import { serveCompactFixture } from "./compactFixture";
import { poll, screenshot, zoneWhereItIs } from "./streamPage";

let service: RunningService;
let account: { token: string; email: string };
let browser: Browser;
let page: Page;
const errors: string[] = [];

beforeAll(async () => {
  service = await startService();
  account = await signIn(service);
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
  expect(errors).toEqual([]);
});

/** A page of one browser whose time zone puts the local clock at `hour`. */
async function pageAt(hour: number): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, locale: "zh-CN", timezoneId: zoneWhereItIs(hour) });
  await context.addInitScript(
    ([t, e]) => {
      localStorage.setItem("zorv.token", t);
      localStorage.setItem("zorv.email", e);
    },
    [account.token, account.email],
  );
  const next = await context.newPage();
  next.on("pageerror", (e) => errors.push(String(e)));
  return next;
}

const tab = (name: string) => page.getByRole("navigation", { name: "标签栏" }).getByRole("button", { name, exact: true });

describe.each([
  ["day", 11],
  ["dusk", 18],
  ["night", 22],
])("%s sky", (sky, hour) => {
  it("the compact stream, its tabs and overlays", async () => {
    await page?.context().close();
    page = await pageAt(hour);
    const now = new Date();
    await serveCompactFixture(page, now, sky !== "night");
    await page.goto(service.url);
    await page.locator(".zorv-m-card").first().waitFor();
    await page.waitForTimeout(3500); // the sky's first cross-fade and the stars settle
    const onSky = await page.evaluate(() => document.documentElement.style.getPropertyValue("--on-sky"));
    expect(onSky).toMatch(/^#[0-9A-F]{6}$/i);
    expect(await page.locator(".zorv-m-memo").count()).toBe(2);
    await screenshot(page, `compact-stream-${sky}`);
    if (sky === "dusk") return;

    // The overlays once, by day; the tabs under both skies.
    if (sky === "day") await overlays();
    await tabs(sky);
  });
});

async function overlays() {
  const sky = "day";
  await page.getByRole("button", { name: "扔一条" }).click();
  await page.getByRole("dialog", { name: "扔一条" }).getByRole("textbox").fill("下班路上想到：周报可以改成每天一句");
  await page.waitForTimeout(500);
  await screenshot(page, `compact-capture-sheet-${sky}`);
  await page.mouse.click(200, 80); // the backdrop closes it and keeps the text
  await page.getByRole("dialog", { name: "扔一条" }).waitFor({ state: "detached" });

  await page.getByRole("button", { name: "检索" }).click();
  await page.getByRole("dialog", { name: "检索" }).getByRole("textbox").fill("咖啡");
  await page.waitForTimeout(500);
  await screenshot(page, `compact-search-${sky}`);
  await page.locator(".zorv-m-search__row").first().click();
  await page.getByRole("dialog", { name: "碎片详情" }).waitFor();
  await page.waitForTimeout(500);
  await screenshot(page, `compact-detail-${sky}`);
  await page.getByRole("button", { name: "关闭" }).click();
  await page.getByRole("dialog", { name: "碎片详情" }).waitFor({ state: "detached" });
}

async function tabs(sky: string) {
  await tab("主题").click();
  await page.locator(".zorv-m-topic").first().click();
  await screenshot(page, `compact-tab-topics-${sky}`);
  await page.getByRole("button", { name: "实体", exact: true }).click();
  await page.locator(".zorv-m-entity").first().click();
  await screenshot(page, `compact-tab-entities-${sky}`);

  await tab("文件夹").click();
  await page.getByRole("button", { name: /会议与进度/ }).click();
  await screenshot(page, `compact-tab-folders-${sky}`);

  await tab("洞察").click();
  await page.getByRole("region", { name: "每周回礼" }).waitFor();
  await screenshot(page, `compact-tab-insights-${sky}`);

  await tab("我的").click();
  await page.getByRole("button", { name: /导出文稿/ }).click();
  await expect.poll(() => page.locator(".zorv-m-toast").textContent(), poll).toBe("导出：待接入（mac 端已有）");
  await screenshot(page, `compact-tab-me-${sky}`);
}
