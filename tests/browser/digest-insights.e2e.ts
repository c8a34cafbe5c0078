// The weekly digest and insights against the real local service, as a new user would meet them:
// two weeks of back-dated lines, answers that last, the opt-in, rejections that last.
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { waitUntil } from "../service/http";
import { signIn, startService, type RunningService } from "../support/service";
import { openMain, poll, screenshot, textOf, zoneWhereItIs, type MainPage } from "./streamPage";

let service: RunningService;
let main: MainPage | undefined;
let user: { token: string; email: string };

const DAY = 86_400_000;

/** Lines captured `daysAgo` days back (0: a few seconds ago), through the capture endpoint. */
async function seed(token: string, lines: [string, number][]): Promise<void> {
  const now = Date.now();
  for (const [k, [content, daysAgo]] of lines.entries()) {
    const res = await fetch(`${service.url}/api/fragments`, {
      method: "POST",
      headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
      body: JSON.stringify({ content, channel: "hotkey", clientId: `seed-${k}`, capturedAt: new Date(now - daysAgo * DAY - k * 1000).toISOString() }),
    });
    if (!res.ok) throw new Error(`seed: ${res.status}`);
  }
  await waitUntil(() => get(token, "/api/fragments/pending"), (p) => p.fragments.length === 0, 30_000);
}

async function get(token: string, path: string): Promise<any> {
  const res = await fetch(service.url + path, { headers: { authorization: `Bearer ${token}` } });
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return res.json();
}

const nav = (page: Page, label: string) => page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: label });
const counter = (page: Page) => page.getByTestId("digest-counter");

/** Reloads and waits for the full pull that follows (the page first draws from its cache). */
async function reloadAndPull(page: Page): Promise<void> {
  const before = await page.evaluate(() => JSON.parse(localStorage.getItem("zorv.syncState") ?? "{}").at ?? "");
  await page.reload();
  await expect
    .poll(() => page.evaluate(() => JSON.parse(localStorage.getItem("zorv.syncState") ?? "{}").at ?? ""), poll)
    .not.toBe(before);
}

const twoWeeks: [string, number][] = [
  ["和客户开会，讨论新方案，进展顺利", 0],
  ["写周报，整理客户反馈", 0],
  ["下班去河边跑步五公里，好开心", 0],
  ["晚上去健身房跑步，很放松", 1],
  ["约了牙医周五看牙", 2],
  ["读完《活着》，想了很久", 3],
  ["开始读《百年孤独》的第三章", 4],
  ["周末跑步十公里，期待下次比赛", 6],
  ["项目评审，压力好大", 8],
  ["给客户回邮件，确认合同细节", 9],
  ["读书会讨论《活着》的结尾", 10],
  ["早上跑步，状态不错", 11],
  ["复习英语单词三十个", 12],
  ["加班改方案到很晚，好累", 13],
  // Ten weeks back, so the account's days cover the two 30-day windows an insight compares.
  ["整理旧照片", 70],
];

beforeAll(async () => {
  service = await startService();
  user = await signIn(service);
  await seed(user.token, twoWeeks);
});
afterAll(async () => {
  await main?.close();
  await service?.stop();
});

describe("weekly digest", () => {
  it("two weeks of lines give a digest; an answer shows, moves the counter and is still there after a reload", async () => {
    main = await openMain(service, user);
    const { page } = main;
    await nav(page, "每周回礼").click();
    const screen = page.locator('[data-screen="digest"]');
    await screen.getByRole("heading", { name: "本周回礼" }).waitFor();
    const [digest] = await get(user.token, "/api/digests");
    await screen.getByText(`你扔进来 ${digest.statsSummary.total} 条，我理出了这些东西。`).waitFor();
    const entries = screen.getByRole("list", { name: "回礼条目" }).getByRole("listitem");
    expect(await entries.count()).toBe(digest.entries.length);
    expect(digest.entries.length).toBeGreaterThan(1);
    const all = digest.entries.length;
    await expect.poll(() => textOf(counter(page)), poll).toBe(`0/${all} 已回应`);
    await expect.poll(() => textOf(entries.first()), poll).toContain(`来自 ${digest.entries[0].sourceFragIds.length} 条碎片 ›`);

    await entries.first().getByRole("button", { name: "值得继续" }).click();
    await entries.first().getByText("已记下你的回应：「值得继续」").waitFor();
    expect(await entries.first().getByRole("button").count()).toBe(0);
    await expect.poll(() => textOf(counter(page)), poll).toBe(`1/${all} 已回应`);
    await expect.poll(async () => (await get(user.token, "/api/digests"))[0].entries[0].currentResponse, poll).toBe("值得继续");

    await reloadAndPull(page);
    await nav(page, "每周回礼").click();
    await page.getByText("已记下你的回应：「值得继续」").waitFor();
    await expect.poll(() => textOf(counter(page)), poll).toBe(`1/${all} 已回应`);
  });
});

describe("insights", () => {
  it("are off by default; turning them on fills the cards and a source chip opens its fragment", async () => {
    const { page } = main!;
    await nav(page, "洞察").click();
    const sw = page.getByRole("switch", { name: "开启洞察" });
    expect(await sw.getAttribute("aria-checked")).toBe("false");
    await page.getByText("洞察默认是关着的。").waitFor();
    expect(await page.evaluate(() => localStorage.getItem("zorv.insights"))).toBe("0");

    await sw.click();
    const cards = page.getByRole("list", { name: "洞察列表" }).getByRole("listitem");
    await expect.poll(() => cards.count(), poll).toBeGreaterThan(1);
    const { items } = await get(user.token, "/api/insights");
    expect(await cards.count()).toBe(items.length);
    const health = items.find((i: any) => i.body.includes("「健康」"));
    expect(health).toBeTruthy();
    const card = page.locator(`[data-insight-id="${health.id}"]`);
    await expect.poll(() => textOf(card), poll).toContain(health.body);
    await expect.poll(() => textOf(card), poll).toContain("非诊断");

    const fragments = await get(user.token, "/api/fragments?limit=2000");
    const source = fragments.find((f: any) => f.id === health.sourceFragIds[1]);
    await card.getByRole("button", { name: /^来自「/ }).nth(1).click();
    const sheet = page.getByRole("dialog", { name: "碎片详情" });
    await sheet.getByText(source.content, { exact: true }).waitFor();
    await sheet.getByRole("button", { name: "关闭" }).click();
    await sheet.waitFor({ state: "hidden" });
  });

  it("a card marked 不准确 goes away and stays away after a reload", async () => {
    const { page } = main!;
    const cards = page.getByRole("list", { name: "洞察列表" }).getByRole("listitem");
    const before = await cards.count();
    const first = cards.first();
    const id = await first.getAttribute("data-insight-id");
    await first.getByRole("button", { name: "不准确" }).click();
    await expect.poll(() => cards.count(), poll).toBe(before - 1);
    await expect.poll(async () => (await get(user.token, "/api/insights")).items.map((i: any) => i.id), poll).not.toContain(id);

    await reloadAndPull(page);
    await nav(page, "洞察").click();
    await expect.poll(() => cards.count(), poll).toBe(before - 1);
    expect(await page.locator(`[data-insight-id="${id}"]`).count()).toBe(0);
  });

  it("turning insights off lasts through a reload", async () => {
    const { page } = main!;
    await page.getByRole("switch", { name: "开启洞察" }).click();
    await page.getByText("洞察默认是关着的。").waitFor();
    await expect.poll(async () => (await get(user.token, "/api/insights")).enabled, poll).toBe(false);
    await reloadAndPull(page);
    await nav(page, "洞察").click();
    await page.getByText("洞察默认是关着的。").waitFor();
    expect(await page.getByRole("switch", { name: "开启洞察" }).getAttribute("aria-checked")).toBe("false");
    expect(await page.evaluate(() => localStorage.getItem("zorv.insights"))).toBe("0");
    await main!.close();
    main = undefined;
  });
});

describe("how it looks", () => {
  let browser: Browser;
  beforeAll(async () => {
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
  });

  const LOOK_TIMEOUT = 420_000;  // several users and pages on a shared machine

  /** Shows `account`'s Main page in the context's page (its clock decides the palette). */
  async function showAs(view: MainPage, account: { token: string; email: string }): Promise<void> {
    await view.page.evaluate(({ token, email }) => {
      localStorage.setItem("zorv.token", token);
      localStorage.setItem("zorv.email", email);
    }, account);
    await view.page.goto(service.url + "/");
  }

  it("covers for a bright, a rainy and a misty week and the insights list, by day and by night; the cover stands still under reduced motion", async () => {
    const weeks: [string, string[], "true" | "false"][] = [
      ["bright", Array.from({ length: 6 }, (_, k) => `新项目上线了，太兴奋了，哈哈，期待周末（${k + 1}）`), "true"],
      ["rainy", Array.from({ length: 6 }, (_, k) => `压力好大，很焦虑，紧张得睡不着（${k + 1}）`), "false"],
      ["misty", ["和客户开会，好开心", "写周报"], "true"],  // too few lines for a mood
    ];
    const accounts: [string, { token: string; email: string }, "true" | "false"][] = [];
    for (const [name, lines, lightText] of weeks) {
      const u = await signIn(service, `${name}-${Date.now()}@example.com`);
      await seed(u.token, lines.map((line) => [line, 0]));
      const [digest] = await get(u.token, "/api/digests");
      if (name === "misty") expect(digest.moodCoord.confidence).toBe(0);
      else expect(digest.moodCoord.confidence).toBeGreaterThanOrEqual(0.4);
      accounts.push([name, u, lightText]);
    }
    await fetch(`${service.url}/api/insights/toggle`, {
      method: "POST",
      headers: { "content-type": "application/json", authorization: `Bearer ${user.token}` },
      body: JSON.stringify({ enabled: true }),
    });

    for (const [palette, hour] of [["day", 10], ["night", 22]] as const) {
      const view = await openMain(service, { ...user, browser, timezoneId: zoneWhereItIs(hour) });
      try {
        const { page } = view;
        for (const [name, account, lightText] of accounts) {
          await showAs(view, account);
          await nav(page, "每周回礼").click();
          const cover = page.locator(".zorv-wx");
          await cover.getByRole("heading", { name: "本周回礼" }).waitFor();
          expect(await cover.getAttribute("data-light-text")).toBe(lightText);
          const base = page.locator(".wx-base");
          expect(await base.evaluate((el) => getComputedStyle(el).animationName)).toBe("wx-drift");
          await page.waitForTimeout(1000);  // the entries' entrance
          await screenshot(page, `digest-${name}-${palette}`);
          if (name === "misty" && palette === "day") {
            await page.emulateMedia({ reducedMotion: "reduce" });
            expect(await base.evaluate((el) => getComputedStyle(el).animationName)).toBe("none");
            expect(await page.locator(".wx-rain").evaluate((el) => getComputedStyle(el).animationName)).toBe("none");
            await page.emulateMedia({ reducedMotion: "no-preference" });
          }
        }
        await showAs(view, user);
        await nav(page, "洞察").click();
        await page.getByRole("list", { name: "洞察列表" }).getByRole("listitem").first().waitFor();
        await screenshot(page, `insights-${palette}`);
      } finally {
        await view.close();
      }
    }
  }, LOOK_TIMEOUT);
});
