// Importing on the Account page in real Chromium against the real local service: a Markdown
// vault in a zip and a flomo export made for the test, the preview's counts, the lines on their
// own days in the stream with "批量导入" and their markup as text, importing again adding none;
// by day and by night.
import { mkdirSync } from "node:fs";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import { signIn, startService, type RunningService } from "../support/service";
import { zipFiles } from "../support/zipFiles";
import { accountPage, openAccount, shot, sidebar } from "./accountPage";
import { boardCards, serviceFragments } from "./streamPage";

// The service reads times written without a zone in its machine's zone; the page runs in the same.
const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
const TODAY = new Date(2024, 2, 8, 10, 30);  // local; the notes below are 1 to 3 days old
const NIGHT = new Date(2024, 2, 8, 22, 10);

const vault = zipFiles([
  { name: "vault/journal/2024-03-05.md", data: "# 周二\n\n- 早上跑了五公里\n- 下午和王老师开会\n" },
  { name: "vault/journal/2024-03-07.md", data: '想到一个新点子：周末去爬山\n\n<img src="x" onerror="window.hacked = 2"> 照片之后补\n' },
  { name: "vault/.obsidian/app.json", data: "{}" },
]);
const flomo = `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><div class="memos">
<div class="memo"><div class="time">2024-03-06 09:15:00</div><div class="content"><p>买 <b>牛奶</b> #购物</p><script>window.hacked = 1</script></div></div>
<div class="memo"><div class="time">2024-03-06 20:40:00</div><div class="content"><p>晚上读了半本书 #读书</p></div></div>
</div></body></html>`;
const files = [
  { name: "vault.zip", mimeType: "application/zip", buffer: vault },
  { name: "flomo.html", mimeType: "text/html", buffer: Buffer.from(flomo) },
  { name: "坏的.zip", mimeType: "application/zip", buffer: vault.subarray(0, 120) },
];

let service: RunningService;
let browser: Browser;
const contexts: BrowserContext[] = [];
const pageErrors: string[] = [];

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  service = await startService();
  browser = await launchChromium();
});
afterAll(async () => {
  await Promise.all(contexts.map((c) => c.close()));
  await browser?.close();
  await service?.stop();
  expect(pageErrors).toEqual([]);
});

async function signedInPage(token: string, email: string, at: Date, viewport = { width: 1280, height: 900 }): Promise<Page> {
  const context = await browser.newContext({ viewport, timezoneId: zone, locale: "zh-CN" });
  contexts.push(context);
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.clock.setFixedTime(at);
  await page.goto(service.url);
  await page.evaluate(({ t, e }) => {
    localStorage.setItem("zorv.token", t);
    localStorage.setItem("zorv.email", e);
  }, { t: token, e: email });
  await page.reload();
  return page;
}

const importCard = (page: Page) => accountPage(page).getByRole("region", { name: "导入笔记" });
const pick = (page: Page) => importCard(page).getByLabel("选择要导入的文件", { exact: true }).setInputFiles(files);
async function shotOfCard(page: Page, name: string) {
  await importCard(page).scrollIntoViewIfNeeded();
  await shot(page, name);
}

describe("importing on the Account page", () => {
  it("previews, imports into the stream on the notes' own days, and adds nothing the second time", async () => {
    const { token, email } = await signIn(service, `import-${Date.now()}@example.com`);
    const page = await signedInPage(token, email, TODAY);
    await openAccount(page);
    await pick(page);
    const card = importCard(page);
    await card.getByText("找到 6 条，最早 2024-03-05").waitFor();
    await expect(card.getByText("压缩包损坏，读不出来").count()).resolves.toBe(1);
    await expect(card.getByText("4 条", { exact: true }).count()).resolves.toBe(1);  // the vault; its settings file is left out
    await shotOfCard(page, "import-preview-day.png");
    await card.getByRole("button", { name: "开始导入 6 条" }).click();
    await card.getByText("导入完成：新增 6 条").waitFor();
    await shotOfCard(page, "import-done-day.png");

    await accountPage(page).getByRole("button", { name: "← 返回" }).click();
    await sidebar(page).getByRole("button", { name: "时间流" }).click();
    const expectBoard = async (day: string, texts: string[]) => {
      const cards = boardCards(page, day);
      await expect.poll(async () => (await cards.allTextContents()).join("\n"), { timeout: 20_000 }).toContain(texts[0]);
      const all = await cards.allTextContents();
      for (const t of texts) expect(all.some((c) => c.includes(t)), `${day}: ${t}`).toBe(true);
      for (const c of all) expect(c).toContain("批量导入");
    };
    await expectBoard("3 天前", ["早上跑了五公里", "下午和王老师开会"]);
    await expectBoard("2 天前", ["买 牛奶 #购物", "晚上读了半本书 #读书"]);
    await expectBoard("昨天", ["想到一个新点子：周末去爬山", '<img src="x" onerror="window.hacked = 2"> 照片之后补']);
    await page.getByRole("region", { name: "2 天前", exact: true }).scrollIntoViewIfNeeded();
    await shot(page, "import-stream-day.png");
    expect(await page.evaluate(() => (window as unknown as { hacked?: number }).hacked)).toBeUndefined();
    const stored = await serviceFragments(service, token);
    expect(stored).toHaveLength(6);
    expect(stored.find((f) => f.content === "买 牛奶 #购物")!.tags).toEqual(["购物"]);

    await openAccount(page);
    await pick(page);
    await importCard(page).getByText("找到 6 条，最早 2024-03-05，其中 6 条已经在了").waitFor();
    await importCard(page).getByText("都已经在了，不用再导入").waitFor();
    expect(await importCard(page).getByRole("button", { name: "开始导入" }).isDisabled()).toBe(true);
    expect(await serviceFragments(service, token)).toHaveLength(6);
  }, 90_000);

  it("opens from the compact Me screen on a page of its own", async () => {
    const { token, email } = await signIn(service, `import-compact-${Date.now()}@example.com`);
    const page = await signedInPage(token, email, TODAY, { width: 390, height: 844 });
    await page.getByRole("navigation", { name: "标签栏" }).getByRole("button", { name: "我的", exact: true }).click();
    await page.getByRole("button", { name: /导入笔记/ }).click();
    const card = page.getByRole("region", { name: "导入笔记" }).getByRole("region", { name: "导入笔记" });
    await card.getByLabel("选择要导入的文件", { exact: true }).setInputFiles(files.slice(1, 2));
    await card.getByText("找到 2 条，最早 2024-03-06").waitFor();
    await shot(page, "import-compact-day.png");
    await card.getByRole("button", { name: "开始导入 2 条" }).click();
    await card.getByText("导入完成：新增 2 条").waitFor();
    await page.getByRole("button", { name: "← 返回" }).click();
    expect(await serviceFragments(service, token)).toHaveLength(2);
  }, 60_000);

  it("looks right at night", async () => {
    const { token, email } = await signIn(service, `import-night-${Date.now()}@example.com`);
    const page = await signedInPage(token, email, NIGHT);
    await openAccount(page);
    await pick(page);
    await importCard(page).getByText("找到 6 条，最早 2024-03-05").waitFor();
    await shotOfCard(page, "import-preview-night.png");
  }, 60_000);
});
