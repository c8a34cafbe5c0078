// How the Compact layout looks at phone size under the day, dusk and night skies (the stream,
// every tab, the Capture sheet, search and the detail sheet), with a fixture rich enough to fill
// every screen: the frame's measures, colours and tab order are checked; the pictures, whose
// dates follow the day the suite runs, are left in test-artifacts/ for a person to look at.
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

describe("the compact frame", () => {
  it("places 扔一条 and the tab bar at their measures, the tabs in their order, the current one on the seal", async () => {
    await page?.context().close();
    page = await pageAt(11);
    await serveCompactFixture(page, new Date(), true);
    await page.goto(service.url);
    await page.locator(".zorv-m-card").first().waitFor();
    await page.waitForTimeout(1000); // the tab pill's spring settles
    const facts = await page.evaluate(() => {
      const rect = (el: Element) => {
        const r = el.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
      };
      const fab = document.querySelector(".zorv-m-fab")!;
      const nav = document.querySelector(".zorv-m-tabs")!;
      const bar = document.querySelector(".zorv-m-tabs__bar")!;
      const tabs = [...document.querySelectorAll(".zorv-m-tab")];
      const seal = document.querySelector(".zorv-m-tab__seal")!;
      const card = document.querySelector(".zorv-m-card")!;
      return {
        fab: { ...rect(fab), name: fab.getAttribute("aria-label"), bg: getComputedStyle(fab).backgroundColor, size: getComputedStyle(fab).fontSize, weight: getComputedStyle(fab).fontWeight },
        nav: { ...rect(nav), padding: [getComputedStyle(nav).paddingLeft, getComputedStyle(nav).paddingRight, getComputedStyle(nav).paddingTop] },
        bar: { ...rect(bar), radius: getComputedStyle(bar).borderRadius, padding: getComputedStyle(bar).padding },
        tabs: tabs.map((t) => ({ ...rect(t), label: t.textContent, radius: getComputedStyle(t).borderRadius })),
        seal: { ...rect(seal), bg: getComputedStyle(seal).backgroundColor, tab: seal.closest(".zorv-m-tab")?.textContent },
        card: { radius: getComputedStyle(card).borderRadius, bg: getComputedStyle(card).backgroundColor },
      };
    });
    await screenshot(page, "compact-frame-day");

    // 扔一条: a 50 px pill 16 px from the right edge, 92 px above the bottom, on the seal colour.
    expect(facts.fab).toMatchObject({ name: "扔一条", height: 50, size: "14px", weight: "600" });
    expect(390 - facts.fab.right).toBe(16);
    expect(844 - facts.fab.bottom).toBe(92);
    expect(facts.fab.bg).toBe(facts.seal.bg);
    // The tab bar: pinned 10 px above the bottom with 12 px at the sides, an inner bar of radius 28 px.
    expect(facts.nav.padding).toEqual(["12px", "12px", "8px"]);
    expect(844 - facts.bar.bottom).toBe(10);
    expect(facts.bar).toMatchObject({ left: 12, right: 390 - 12, radius: "28px", padding: "6px" });
    // One equal-width button per screen, in tab order; the current one, 时间流, on the seal pill.
    expect(facts.tabs.map((t) => t.label)).toEqual(["时间流", "主题", "文件夹", "洞察", "我的"]);
    for (const t of facts.tabs) {
      expect(t.width).toBeCloseTo(facts.tabs[0].width, 1);
      expect(t.radius).toBe("22px");
    }
    facts.tabs.slice(1).forEach((t, i) => expect(t.left).toBeGreaterThan(facts.tabs[i].left));
    expect(facts.seal.tab).toBe("时间流");
    expect(facts.seal.left).toBeCloseTo(facts.tabs[0].left, 0);
    expect(facts.seal.width).toBeCloseTo(facts.tabs[0].width, 0);
    // A stream card: corner radius 15 px on near-white paper.
    expect(facts.card).toEqual({ radius: "15px", bg: "rgba(250, 249, 247, 0.92)" });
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
