// The views keep up with what the service derives while the Main page stays open: lines captured
// after start show up in 主题 without 立即同步, whether this page captured them (the poller sees
// them finish) or another device did (the page's periodic pull, shortened here).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { signIn, startService, type RunningService } from "../support/service";
import { poll, screenshot } from "./streamPage";

const LINES = [
  "和王老师开会过方案", "晚上去健身房跑步", "复习英语单词", "给客户写周报", "给妈妈打电话", "和张伟开会定需求",
  "读了「长期主义」的文章", "和王老师开会谈合同", "跑步五公里", "客户的方案改了第三版", "复习考试的笔记", "约张伟聊上线",
  "周末带孩子去公园", "体检报告出来了", "和王老师汇报项目进度", "失眠睡不着", "给同事发邮件确认需求", "上英语课",
  "跟张伟说客户要加功能", "家里买了新书架", "跑步膝盖有点疼", "和王老师开会定预算", "复习单词", "面试了一个候选人",
  "给爸爸买了体检套餐", "周报写完了", "瑜伽课很放松", "需求评审过了", "看病排队好久", "英语作业交了",
];
const WITHIN_A_MINUTE = { timeout: 60_000, interval: 250 };

let service: RunningService;
let browser: Browser;
const errors: string[] = [];

beforeAll(async () => {
  service = await startService();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
  expect(errors).toEqual([]);
});

async function open(account: { token: string; email: string }, keepUpMs: number): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: "zh-CN" });
  await context.addInitScript(
    ([t, e, ms]) => {
      localStorage.setItem("zorv.token", t as string);
      localStorage.setItem("zorv.email", e as string);
      (window as unknown as { __ZORV_CONFIG__: object }).__ZORV_CONFIG__ = { keepUpMs: ms };
    },
    [account.token, account.email, keepUpMs] as const,
  );
  const page = await context.newPage();
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(service.url + "/");
  return page;
}

const go = (page: Page, screen: string) => page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: screen }).click();
const chipNames = (page: Page) => page.locator(".zorv-topics__chip").evaluateAll((els) => els.map((e) => e.textContent ?? ""));
const serviceTopics = async (token: string): Promise<{ name: string; displayName: string | null; memberCount: number }[]> =>
  (await fetch(`${service.url}/api/topics`, { headers: { authorization: `Bearer ${token}` } })).json();
/** What the chips should read once the page has caught up: every topic, with its member count. */
const expectedChips = async (token: string) =>
  (await serviceTopics(token)).map((t) => `${t.displayName || t.name}${t.memberCount}`);
const chipsWithoutLevel = async (page: Page) => (await chipNames(page)).map((text) => text.replace(/[芽苗木林森]$/, "").replace(/\s+/g, ""));

describe("views keep up", () => {
  it("30 lines captured after start show in 主题 within a minute, without 立即同步", async () => {
    const account = await signIn(service, `keepup-${Date.now()}@example.com`);
    // The periodic pull is out of reach here: only the poller's word that lines finished can bring them.
    const page = await open(account, 3_600_000);
    await page.getByRole("textbox", { name: "快速记录" }).waitFor();
    await go(page, "主题");
    await page.getByText("主题在积累中。").waitFor();
    await go(page, "时间流");
    const field = page.getByRole("textbox", { name: "快速记录" });
    for (const line of LINES) {
      await field.fill(line);
      await field.press("Enter");
    }
    await go(page, "主题");
    await expect
      .poll(async () => {
        const want = await expectedChips(account.token);
        const have = await chipsWithoutLevel(page);
        return want.length > 0 && JSON.stringify(have) === JSON.stringify(want);
      }, WITHIN_A_MINUTE)
      .toBe(true);
    await screenshot(page, "keep-up-topics");
    await expect.poll(() => page.locator(".zorv-topics__members [data-fragment-id]").count(), poll).toBeGreaterThan(0);
    await page.context().close();
  });

  it("lines another device captured show after the periodic pull while the page is in view", async () => {
    const account = await signIn(service, `elsewhere-${Date.now()}@example.com`);
    const page = await open(account, 3000);
    await go(page, "主题");
    await page.getByText("主题在积累中。").waitFor();
    for (const [k, content] of LINES.slice(0, 12).entries()) {
      const res = await fetch(`${service.url}/api/fragments`, {
        method: "POST",
        headers: { "content-type": "application/json", authorization: `Bearer ${account.token}` },
        body: JSON.stringify({ content, channel: "hotkey", clientId: `other-${k}`, capturedAt: new Date(Date.now() - k * 1000).toISOString() }),
      });
      expect(res.ok).toBe(true);
    }
    await expect
      .poll(async () => {
        const want = await expectedChips(account.token);
        return want.length > 0 && JSON.stringify(await chipsWithoutLevel(page)) === JSON.stringify(want);
      }, WITHIN_A_MINUTE)
      .toBe(true);
    await expect.poll(() => page.locator(".zorv-topics__members [data-fragment-id]").count(), poll).toBeGreaterThan(0);
    await page.context().close();
  });
});
