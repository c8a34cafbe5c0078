// The 主题, 文件夹 and 实体 screens against the real service, as a new user meets them: about
// thirty lines over four weeks, two people named in them, then organising through the views.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { weekKey } from "../../web/core/text";
import { signIn, startService, type RunningService } from "../support/service";
import { openMain, poll, screenshot, serviceFragments, textOf, zoneWhereItIs, type MainPage } from "./streamPage";

const DAY = 86_400_000;
// [days ago, text]; 张伟 is named in exactly three lines, 王老师 in several.
const LINES: [number, string][] = [
  [0, "和王老师开会过方案"], [0.1, "晚上去健身房跑步"], [0.2, "复习英语单词"], [1, "给客户写周报"], [1.1, "给妈妈打电话"],
  [2, "和张伟开会定需求"], [2.2, "读了「长期主义」的文章"],
  [7, "和王老师开会谈合同"], [7.2, "跑步五公里"], [8, "客户的方案改了第三版"], [8.3, "复习考试的笔记"], [9, "约张伟聊上线"],
  [9.2, "周末带孩子去公园"], [10, "体检报告出来了"],
  [14, "和王老师汇报项目进度"], [14.2, "失眠睡不着"], [15, "给同事发邮件确认需求"], [15.3, "上英语课"], [16, "跟张伟说客户要加功能"],
  [16.2, "家里买了新书架"], [17, "跑步膝盖有点疼"],
  [21, "和王老师开会定预算"], [21.2, "复习单词"], [22, "面试了一个候选人"], [22.3, "给爸爸买了体检套餐"], [23, "周报写完了"],
  [23.2, "瑜伽课很放松"], [24, "需求评审过了"], [24.2, "看病排队好久"], [25, "英语作业交了"],
];

let service: RunningService;
let token = "";
let email = "";
let main: MainPage;
let ids: string[] = [];

async function api(method: string, path: string, body?: unknown): Promise<any> {
  const res = await fetch(service.url + path, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json();
}
const serviceTopics = (): Promise<any[]> => api("GET", "/api/topics");

async function go(page: Page, screen: string): Promise<void> {
  await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: screen }).click();
}
const chip = (page: Page, name: string) => page.locator(".zorv-topics__chip", { hasText: name });
const heading = (page: Page) => textOf(page.locator(".zorv-topics__name"));
const memberIds = (page: Page) =>
  page.locator(".zorv-topics__members [data-fragment-id]").evaluateAll((els) => els.map((e) => e.getAttribute("data-fragment-id")).sort());

beforeAll(async () => {
  service = await startService();
  ({ token, email } = await signIn(service));
  const now = Date.now();
  for (const [daysAgo, content] of LINES) {
    const out = await api("POST", "/api/fragments", {
      content, channel: "hotkey", clientId: `seed-${daysAgo}`, capturedAt: new Date(now - daysAgo * DAY).toISOString(),
    });
    ids.push(out.fragment.id);
  }
  const end = Date.now() + 60_000;
  while ((await api("GET", "/api/fragments/pending")).fragments.length > 0) {
    if (Date.now() > end) throw new Error("the seeded lines were not processed in time");
    await new Promise((r) => setTimeout(r, 200));
  }
  main = await openMain(service, { token, email });
  await main.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: service.url });
});
afterAll(async () => {
  await main?.close();
  await service?.stop();
});

describe("主题", () => {
  it("shows every topic with its count and level", async () => {
    const { page } = main;
    await go(page, "主题");
    const topics = await serviceTopics();
    expect(topics.length).toBeGreaterThanOrEqual(4);
    for (const t of topics) {
      await expect.poll(() => textOf(chip(page, t.name)), poll).toMatch(new RegExp(`^${t.name} ${t.memberCount} [芽苗木林森]$`));
    }
    await screenshot(page, "topics-day");
  });

  it("a rename shows the new name with 你改的名 after the pull, and it survives a reload", async () => {
    const { page } = main;
    await chip(page, "工作").click();
    await page.getByRole("button", { name: "改名" }).click();
    const field = page.getByLabel("新名字");
    expect(await field.inputValue()).toBe("工作");
    await field.fill("上班的事");
    await field.press("Enter");
    await expect.poll(() => heading(page), poll).toBe("上班的事你改的名");
    await page.reload();
    await go(page, "主题");
    await chip(page, "上班的事").click();
    await expect.poll(() => heading(page), poll).toBe("上班的事你改的名");
    expect((await serviceTopics()).find((t) => t.name === "工作")).toMatchObject({ displayName: "上班的事", nameUserEdited: true });
  });

  it("merging moves the members, and 撤销 on the merge event puts them back", async () => {
    const { page } = main;
    const before = await serviceTopics();
    const study = before.find((t) => t.name === "学习");
    const health = before.find((t) => t.name === "健康");
    await chip(page, "学习").click();
    await page.getByRole("button", { name: "并入…" }).click();
    await page.getByLabel("并入的主题").selectOption({ label: "健康" });
    await page.getByRole("button", { name: "并入", exact: true }).click();
    await expect.poll(() => textOf(page.locator(".zorv-topics__meta")), poll).toMatch(
      new RegExp(`^${study.memberCount + health.memberCount} 条碎片`),
    );
    expect(await chip(page, "学习").count()).toBe(0);
    expect(await heading(page)).toBe("健康");

    const merged = page.locator(".zorv-topics__event", { hasText: "并入了" });
    await merged.getByRole("button", { name: "撤销" }).click();
    await expect.poll(() => textOf(chip(page, "学习")), poll).toMatch(new RegExp(`^学习 ${study.memberCount} `));
    await expect.poll(() => textOf(page.locator(".zorv-topics__meta")), poll).toMatch(new RegExp(`^${health.memberCount} 条碎片`));
  });

  it("copies the topic document to the clipboard", async () => {
    const { page } = main;
    await chip(page, "上班的事").click();
    await page.getByRole("button", { name: "导出文稿" }).click();
    await expect.poll(() => textOf(page.locator(".zorv-topics__flash")), poll).toBe("文稿已复制，粘贴即用");
    const text: string = await page.evaluate(() => navigator.clipboard.readText());
    expect(text.startsWith("# 上班的事\n")).toBe(true);
    expect(text).toContain("和王老师开会过方案");
  });

  it("walking back through the weeks shows each week's members", async () => {
    const { page } = main;
    await chip(page, "上班的事").click();
    const work = (await serviceFragments(service, token)).filter((f) => f.category === "工作");
    const weeks = [...new Set([weekKey(new Date().toISOString()), ...work.map((f) => weekKey(f.capturedAt))])].sort().reverse();
    expect(weeks.length).toBeGreaterThanOrEqual(4);
    for (const [i, week] of weeks.entries()) {
      const expected = work.filter((f) => weekKey(f.capturedAt) === week).map((f) => f.id).sort();
      await expect.poll(() => page.locator(".zorv-topics__week").getAttribute("data-week"), poll).toBe(week);
      await expect.poll(() => memberIds(page), poll).toEqual(expected);
      if (i === 2) await screenshot(page, "topics-past-week-day");
      if (i < weeks.length - 1) await page.getByRole("button", { name: "上一周" }).click();
    }
    expect(await page.getByRole("button", { name: "上一周" }).isDisabled()).toBe(true);
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => page.locator(".zorv-topics__week").getAttribute("data-week"), poll).toBe(weeks[weeks.length - 2]);
  });
});

describe("文件夹", () => {
  it("drawers show their counts, and opening a cell is recorded by the service", async () => {
    const { page } = main;
    await go(page, "文件夹");
    const folders: any[] = await api("GET", "/api/folders");
    for (const d of folders.filter((f) => f.depth === 1)) {
      await expect.poll(() => textOf(page.locator(`section[data-folder-id="${d.id}"] .zorv-ftree__head`)), poll).toBe(`▸${d.displayName}${d.recursiveCount}`);
    }
    const cell = folders.find((f) => f.depth === 2 && f.recursiveCount > 0);
    await page.locator(`button[data-folder-id="${cell.id}"]`).click();
    await expect.poll(() => textOf(page.locator(".zorv-folders__head")), poll).toContain(`${cell.recursiveCount} 条碎片`);
    const usage = async () => ((await api("GET", "/api/folders")) as any[]).find((f) => f.id === cell.id).usageScore;
    await expect.poll(usage, poll).toBeGreaterThanOrEqual(cell.usageScore + 1);
    await screenshot(page, "folders-day");
    await page.locator(".zorv-folders__row").first().click();
    await expect.poll(() => page.getByRole("dialog", { name: "碎片详情" }).count(), poll).toBe(1);
    await page.getByRole("dialog", { name: "碎片详情" }).getByRole("button", { name: "关闭" }).click();
  });
});

describe("实体", () => {
  it("a person named in three lines shows those three, and a source link opens the detail sheet on its fragment", async () => {
    const { page } = main;
    await go(page, "实体");
    const entity = ((await api("GET", "/api/entities")) as any[]).find((e) => e.displayName === "张伟");
    expect(entity.mentionCount).toBe(3);
    await page.locator(`[data-entity-id="${entity.id}"]`).click();
    const named = (await serviceFragments(service, token)).filter((f) => f.content.includes("张伟"));
    const oldestFirst = named.sort((a, b) => (a.capturedAt < b.capturedAt ? -1 : 1)).map((f) => f.id);
    await expect
      .poll(() => page.locator(".zorv-entities__skeleton li").evaluateAll((els) => els.map((e) => e.getAttribute("data-fragment-id"))), poll)
      .toEqual(oldestFirst);
    await screenshot(page, "entities-day");

    const link = page.locator("[data-source-id]").first();
    const sourceId = await link.getAttribute("data-source-id");
    const source = named.find((f) => f.id === sourceId) ?? (await serviceFragments(service, token)).find((f) => f.id === sourceId);
    await link.click();
    const sheet = page.getByRole("dialog", { name: "碎片详情" });
    await expect.poll(() => textOf(sheet), poll).toContain(source.content);
    await sheet.getByRole("button", { name: "关闭" }).click();
  });
});

describe("night palette", () => {
  it("draws the three views at night", async () => {
    const night = await openMain(service, { token, email, timezoneId: zoneWhereItIs(22) });
    try {
      const { page } = night;
      for (const [screen, name] of [["主题", "topics"], ["文件夹", "folders"], ["实体", "entities"]] as const) {
        await go(page, screen);
        if (screen === "文件夹") await page.locator("button.zorv-ftree__cell").first().click();
        await page.waitForTimeout(600);
        await screenshot(page, `${name}-night`);
      }
    } finally {
      await night.close();
    }
  });
});
