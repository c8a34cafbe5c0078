// Mirelle at phone width, tried as a new user would in real Chromium against the real local
// service: sign in, throw a line in through "扔一条", visit every tab, find the line again and
// open it, finish a memo. Then, in a wide window of the same browser, the Capture panel.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { latestCode, startService, type RunningService } from "../support/service";
import { poll, screenshot, serviceFragments } from "./streamPage";

let service: RunningService;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let errors: string[] = [];

beforeAll(async () => {
  service = await startService();
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 390, height: 844 }, locale: "zh-CN" });
  page = await context.newPage();
  page.on("pageerror", (e) => errors.push(String(e)));
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
  expect(errors).toEqual([]);
});

const token = () => page.evaluate(() => localStorage.getItem("zorv.token") ?? "");
const tabBar = () => page.getByRole("navigation", { name: "标签栏" });
const countOf = async (content: string) => (await serviceFragments(service, await token())).filter((f) => f.content === content).length;

async function api(method: string, path: string, body?: unknown) {
  const res = await fetch(service.url + path, {
    method,
    headers: { "content-type": "application/json", authorization: `Bearer ${await token()}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json();
}

describe("at 390 × 844", () => {
  it("a new user signs in by phone code and lands on the compact stream", async () => {
    await page.goto(service.url);
    const phone = "137" + String(Date.now()).slice(-8);
    await page.getByLabel("手机号", { exact: true }).pressSequentially(phone);
    await page.getByRole("button", { name: "获取验证码" }).click();
    await page.getByRole("button", { name: /^重发（\d+s）$/ }).waitFor();
    await page.getByLabel("短信验证码", { exact: true }).fill(latestCode(service.dataDir, phone));
    await page.getByRole("checkbox").check();
    await page.getByRole("button", { name: "登录", exact: true }).click();
    await tabBar().waitFor();
    await page.getByText("还什么都没扔。", { exact: false }).waitFor();
    expect(await page.getByRole("navigation", { name: "导航" }).count()).toBe(0);
  });

  it("扔一条: Enter breaks the line, 收下 puts it on the stream and the service holds it once", async () => {
    await page.getByRole("button", { name: "扔一条" }).click();
    const sheet = page.getByRole("dialog", { name: "扔一条" });
    await sheet.waitFor();
    await page.keyboard.type("周四前把体检报告拿回来");
    await page.keyboard.press("Enter");
    await page.keyboard.type("顺便问问复查时间");
    expect(await sheet.getByRole("textbox").inputValue()).toBe("周四前把体检报告拿回来\n顺便问问复查时间");
    expect(await page.locator(".zorv-m-card").count()).toBe(0);
    await screenshot(page, "compact-e2e-sheet");

    const take = sheet.getByRole("button", { name: "收下" });
    await take.click();
    await take.click({ timeout: 500 }).catch(() => undefined); // a second tap while it reads 已收下
    await sheet.waitFor({ state: "detached" });
    await expect.poll(() => page.locator(".zorv-m-card__text").first().textContent(), poll).toContain("周四前把体检报告拿回来");
    await expect.poll(() => countOf("周四前把体检报告拿回来\n顺便问问复查时间"), poll).toBe(1);
    await page.waitForTimeout(1500);
    expect(await countOf("周四前把体检报告拿回来\n顺便问问复查时间")).toBe(1);
  });

  it("every tab opens its screen", async () => {
    for (const [label, marker, name] of [
      ["主题", "按类聚合 · ", "topics"],
      ["文件夹", "静区 · 四格大抽屉", "folders"],
      ["洞察", "这周记了什么", "insights"],
      ["我的", "导出文稿", "me"],
      ["时间流", "周四前把体检报告拿回来", "stream"],
    ] as const) {
      await tabBar().getByRole("button", { name: label, exact: true }).click();
      const screenRegion = page.getByRole("region", { name: label, exact: true });
      await screenRegion.waitFor();
      await screenRegion.getByText(marker, { exact: false }).first().waitFor();
      expect(await tabBar().locator('[aria-current="page"]').textContent()).toBe(label);
      await screenshot(page, `compact-e2e-tab-${name}`);
    }
  });

  it("search from the stream finds the line and opens it in the compact detail sheet", async () => {
    await page.locator(".zorv-m-search-button").click();
    const overlay = page.getByRole("dialog", { name: "检索" });
    await overlay.getByRole("textbox").pressSequentially("体检");
    const row = overlay.getByRole("button", { name: /周四前把体检报告拿回来/ });
    await row.waitFor();
    expect(await overlay.getByRole("listitem").count()).toBe(1);
    await row.click();
    const sheet = page.getByRole("dialog", { name: "碎片详情" });
    await sheet.waitFor();
    await sheet.getByText("顺便问问复查时间", { exact: false }).first().waitFor();
    await overlay.waitFor({ state: "detached" });
    await screenshot(page, "compact-e2e-detail");
    await sheet.getByRole("button", { name: "关闭" }).click();
    await sheet.waitFor({ state: "detached" });
  });

  it("a memo's 完成 removes it from the stream and from the service", async () => {
    const [line] = (await serviceFragments(service, await token())).filter((f) => f.content.startsWith("周四前"));
    const memo = await api("POST", "/api/memos", { fragmentId: line.id, at: null, what: "拿体检报告" });
    expect(memo.id).toBeTruthy();
    await page.reload();
    const memos = page.getByRole("list", { name: "备忘" });
    await memos.getByText("拿体检报告").waitFor();
    await memos.getByRole("button", { name: "完成" }).click();
    await expect.poll(() => page.getByText("拿体检报告").count(), poll).toBe(0);
    await expect.poll(async () => (await api("GET", "/api/memos")).map((m: { id: string }) => m.id), poll).toEqual([]);
  });
});

describe("at 1280 × 800, the Capture panel", () => {
  const panel = () => page.getByRole("dialog", { name: "扔给我" });
  const field = () => panel().getByRole("textbox");

  it("opens on the stored hotkey and Enter delivers the line once", async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(() => localStorage.setItem("zorv.hotkey", "Ctrl+Shift+K"));
    await page.reload();
    await page.getByRole("navigation", { name: "导航" }).waitFor();
    await page.keyboard.press("Control+Shift+K");
    await panel().waitFor();
    await expect.poll(() => field().evaluate((el) => el === document.activeElement), poll).toBe(true);
    await page.keyboard.type("面板里记一条");
    await page.keyboard.press("Enter");
    await panel().waitFor({ state: "detached" });
    await expect.poll(() => countOf("面板里记一条"), poll).toBe(1);
  });

  it("sends once when 记下 is pressed twice", async () => {
    await page.keyboard.press("Control+Shift+K");
    await field().fill("按了两次记下");
    const save = panel().getByRole("button", { name: "记下" });
    await save.click();
    await save.click({ timeout: 500 }).catch(() => undefined);
    await panel().waitFor({ state: "detached" });
    await expect.poll(() => countOf("按了两次记下"), poll).toBe(1);
    await page.waitForTimeout(1500);
    expect(await countOf("按了两次记下")).toBe(1);
  });

  it("does not send spaces only and stays open", async () => {
    const before = (await serviceFragments(service, await token())).length;
    await page.keyboard.press("Control+Shift+K");
    await field().fill("    ");
    await page.keyboard.press("Enter");
    await page.waitForTimeout(1500);
    expect(await panel().count()).toBe(1);
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem("zorv.outbox") ?? "[]").length)).toBe(0);
    expect((await serviceFragments(service, await token())).length).toBe(before);
    await page.keyboard.press("Escape");
    await panel().waitFor({ state: "detached" });
  });

  it("takes the hotkey during the hand-off as the next thought: both lines arrive once", async () => {
    await page.keyboard.press("Control+Shift+K");
    await expect.poll(() => field().evaluate((el) => el === document.activeElement), poll).toBe(true);
    await page.keyboard.type("第一个念头");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Control+Shift+K");
    await page.keyboard.type("第二个念头");
    await page.keyboard.press("Enter");
    await panel().waitFor({ state: "detached" });
    await expect.poll(async () => [await countOf("第一个念头"), await countOf("第二个念头")], poll).toEqual([1, 1]);
  });
});
