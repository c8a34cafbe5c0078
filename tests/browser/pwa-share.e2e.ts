// Text and links shared from other apps, through the share address the manifest declares: the
// Capture sheet opens with the line, or, once the user chose so, the line is taken at once.
import { afterAll, beforeAll, expect, it } from "vitest";
import { startService, signIn, type RunningService } from "../support/service";
import { controlled, PHONE } from "./pwaPage";
import { openMain, poll, screenshot, serviceFragments, textOf, type MainPage } from "./streamPage";

let service: RunningService;
let main: MainPage | undefined;

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  await main?.close();
  await service?.stop();
});

const shareAddress = (data: Record<string, string>) => `${service.url}/share?${new URLSearchParams(data)}`;

it("a share opens the prefilled Capture sheet; with the direct choice the next share arrives at once, once, with channel share", async () => {
  const { token, email } = await signIn(service);
  main = await openMain(service, { token, email, viewport: PHONE });
  const { page } = main;
  await controlled(page);

  const link = "https://example.com/articles/42?from=app";
  await page.goto(shareAddress({ title: "一篇好文章", text: "周末读", url: link }));
  const sheet = page.getByRole("dialog", { name: "扔一条" });
  const field = sheet.getByRole("textbox", { name: "扔一条" });
  await expect.poll(() => field.inputValue().catch(() => null), poll).toBe(`一篇好文章 周末读 ${link}`);
  // A reload must not take the same share again.
  expect(new URL(page.url()).pathname).toBe("/");
  await page.waitForTimeout(500); // the sheet has slid in
  await screenshot(page, "pwa-share-sheet");

  const choice = sheet.getByRole("checkbox", { name: "以后别的应用分享来的，直接收下" });
  expect(await choice.isChecked()).toBe(false);
  await choice.check();
  await sheet.getByRole("button", { name: "收下" }).click();
  await sheet.waitFor({ state: "detached" });
  const first = async () => (await serviceFragments(service, token)).filter((f) => f.content.includes(link));
  await expect.poll(async () => (await first()).length, poll).toBe(1);
  expect((await first())[0]).toMatchObject({ content: `一篇好文章 周末读 ${link}`, channel: "share" });

  const posted: string[] = [];
  page.on("request", (req) => {
    if (req.method() === "POST" && new URL(req.url()).pathname === "/api/fragments") posted.push(req.postDataJSON().content);
  });
  const second = "https://example.org/p/7";
  await page.goto(shareAddress({ text: "桂花开了", url: second }));
  await expect.poll(() => textOf(page.locator(".zorv-m-toast")), poll).toBe("已收下分享的内容");
  const arrived = async () => (await serviceFragments(service, token)).filter((f) => f.content === `桂花开了 ${second}`);
  await expect.poll(async () => (await arrived()).length, poll).toBe(1);
  expect((await arrived())[0].channel).toBe("share");
  expect(await sheet.count()).toBe(0);
  await page.waitForTimeout(1000);
  expect(posted).toEqual([`桂花开了 ${second}`]);
  expect((await arrived()).length).toBe(1);
  expect(new URL(page.url()).pathname).toBe("/");

  // The stream shows it as any line, and its detail names the way it came.
  await page.locator("[data-fragment-id]").filter({ hasText: "桂花开了" }).first().click();
  const detail = page.getByRole("dialog").filter({ hasText: "AI 理 解" });
  await expect.poll(() => textOf(detail), poll).toContain("分享");
});

it("in a wide window the share opens the Capture panel with the line, and Enter delivers it once", async () => {
  const { token, email } = await signIn(service);
  const wide = await openMain(service, { token, email, viewport: { width: 1280, height: 900 } });
  try {
    const { page } = wide;
    await controlled(page);
    const link = "https://example.net/wide";
    await page.goto(shareAddress({ text: "宽窗口里分享", url: link }));
    const input = page.getByPlaceholder("想到什么，一句话扔进来…");
    await expect.poll(() => input.inputValue().catch(() => null), poll).toBe(`宽窗口里分享 ${link}`);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("placeholder")), poll).toBe("想到什么，一句话扔进来…");
    await input.press("Enter");
    const arrived = async () => (await serviceFragments(service, token)).filter((f) => f.content === `宽窗口里分享 ${link}`);
    await expect.poll(async () => (await arrived()).length, poll).toBe(1);
    expect((await arrived())[0].channel).toBe("share");
    expect(new URL(page.url()).pathname).toBe("/");
  } finally {
    await wide.close();
  }
});
