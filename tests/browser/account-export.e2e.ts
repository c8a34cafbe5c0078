// The Settings view and the Account page in real Chromium against the real local service: an
// export of 2000 fragments in both formats, and how both pages look by day and by night.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import { signIn, startService, type RunningService } from "../support/service";
import { api as callApi, download, openAccount, openSettings, shot } from "./accountPage";

const DAY = new Date("2026-12-15T10:30:00Z");
const NIGHT = new Date("2026-12-15T22:10:00Z");

let service: RunningService;
let browser: Browser;
const contexts: BrowserContext[] = [];
const pageErrors: string[] = [];

// 2000 captures are 2000 durable commits; in memory-backed storage they take seconds, on a busy
// disk minutes. What is tested is the export, not the disk.
const dataDir = existsSync("/dev/shm") ? mkdtempSync("/dev/shm/mirelle-export-") : undefined;

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  service = await startService({ dataDir });
  browser = await launchChromium();
});
afterAll(async () => {
  await Promise.all(contexts.map((c) => c.close()));
  await browser?.close();
  await service?.stop();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  expect(pageErrors).toEqual([]);
});

async function signedInPage(token: string, email: string, at?: Date): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, timezoneId: "UTC", locale: "zh-CN" });
  contexts.push(context);
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  if (at) await page.clock.setFixedTime(at);
  await page.goto(service.url);
  await page.evaluate(({ t, e }) => {
    localStorage.setItem("zorv.token", t);
    localStorage.setItem("zorv.email", e);
  }, { t: token, e: email });
  await page.reload();
  return page;
}

describe("a large export", () => {
  it("2000 fragments export completely in both formats", async () => {
    const { token, email } = await signIn(service, `bulk-${Date.now()}@example.com`);
    const notes = Array.from({ length: 2000 }, (_, i) => {
      const n = String(i).padStart(4, "0");
      if (i % 100 === 0) return `第${n}条 两行的笔记\n第二行 *不是强调* # 也不是标题`;
      if (i % 7 === 0) return `第${n}条 "引号" \\反斜杠\\ 和 emoji 🌙`;
      return `第${n}条 随手记下的一句话`;
    });
    for (let i = 0; i < notes.length; i += 50) {
      await Promise.all(
        notes.slice(i, i + 50).map(async (content, k) => {
          const res = await callApi(service, "POST", "/api/fragments", token, {
            content, channel: "hotkey", clientId: `bulk-${i + k}`, capturedAt: new Date(Date.UTC(2026, 11, 1) + (i + k) * 60_000).toISOString(),
          });
          expect(res.status, JSON.stringify(res.body)).toBeLessThan(300);
        }),
      );
    }

    const page = await signedInPage(token, email);
    await openAccount(page);
    const json = await download(page, "JSON");
    const doc = JSON.parse(json.text);
    expect(doc.fragments).toHaveLength(2000);
    expect(doc.fragments.map((f: { content: string }) => f.content).sort()).toEqual([...notes].sort());
    const md = await download(page, "Markdown");
    expect(md.text).toContain("共 2000 条");
    const missing = notes.flatMap((n) => n.split("\n")).filter((line) => !md.text.includes(line));
    expect(missing).toEqual([]);
  }, 600_000); // 2000 submissions: seconds on a quiet machine, minutes on a crowded one
});

describe("looks", () => {
  it.each([
    ["day", DAY],
    ["night", NIGHT],
  ])("Settings and the Account page with a sheet open, %s", async (name, at) => {
    const { token, email } = await signIn(service, `look-${name}-${Date.now()}@example.com`);
    const page = await signedInPage(token, email, at);
    const settings = await openSettings(page);
    await expect.poll(() => settings.locator(".zorv-sync-text").textContent()).toMatch(/^上次同步：/);
    await shot(page, `settings-${name}.png`);
    await settings.locator(".zorv-usage").scrollIntoViewIfNeeded();
    await shot(page, `settings-usage-${name}.png`);
    const account = await openAccount(page);
    await shot(page, `account-${name}.png`);
    await account.getByRole("button", { name: "绑定手机号" }).click();
    await page.getByRole("dialog", { name: "绑定手机号" }).getByLabel("手机号", { exact: true }).fill("13912345678");
    await page.waitForTimeout(400); // the sheet's fade-in
    await shot(page, `account-sheet-${name}.png`);
    expect(await page.evaluate(() => document.querySelector(".zorv-account-page")!.getAttribute("data-sky"))).toBe(name === "night" ? "night" : null);
  });
});
