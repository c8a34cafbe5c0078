// What the Settings and Account suites share: their service and browser, finding the pages' parts,
// opening the two pages, and reading what the service or the browser hold.
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, expect } from "vitest";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import { startService, type RunningService } from "../support/service";

export const shot = (page: Page, name: string) => page.screenshot({ path: path.join(artifactsDir, name) });
export const toast = (page: Page) => page.locator(".zorv-toast");
export const sidebar = (page: Page) => page.getByRole("navigation", { name: "导航" });
export const accountPage = (page: Page) => page.getByRole("region", { name: "账号与安全" });
export const loginCard = (page: Page) => page.getByRole("region", { name: "登录", exact: true });
export const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
export const outbox = async (page: Page) => JSON.parse((await stored(page, "zorv.outbox")) ?? "[]") as { content: string }[];

export async function api(service: RunningService, method: string, p: string, bearer: string, body?: unknown) {
  const res = await fetch(service.url + p, {
    method,
    headers: { "content-type": "application/json", authorization: `Bearer ${bearer}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

export async function openSettings(page: Page) {
  await sidebar(page).getByRole("button", { name: "设置" }).click();
  return page.getByRole("region", { name: "设置" });
}

export async function openAccount(page: Page) {
  const settings = await openSettings(page);
  await settings.getByRole("button", { name: "打开" }).click();
  await accountPage(page).getByRole("heading", { name: "账号与安全" }).waitFor();
  return accountPage(page);
}

export async function download(page: Page, button: string) {
  const pending = page.waitForEvent("download");
  await accountPage(page).getByRole("button", { name: button, exact: true }).click();
  const file = await pending;
  return { name: file.suggestedFilename(), text: readFileSync((await file.path())!, "utf8") };
}


export interface AccountSuite {
  /** The suite's own service on loopback with a temporary database, running from beforeAll on. */
  readonly service: RunningService;
  /** A page in a fresh browser context (a new device), not yet navigated; its page errors fail the suite. */
  newPage(options?: { timezoneId?: string }): Promise<Page>;
  /** The lines of the service's code log: [time, purpose, target, code]. */
  codeLines(): string[][];
}

/**
 * One service and one Chromium for a whole suite file: started before its tests, and after them
 * every context closed and no page error left unsaid.
 */
export function accountSuite(): AccountSuite {
  let service: RunningService | undefined;
  let browser: Browser | undefined;
  const contexts: BrowserContext[] = [];
  const pageErrors: string[] = [];
  beforeAll(async () => {
    service = await startService();
    browser = await launchChromium();
  });
  afterAll(async () => {
    await Promise.all(contexts.map((c) => c.close()));
    await browser?.close();
    await service?.stop();
    expect(pageErrors).toEqual([]);
  });
  const started = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error("the account suite starts its service and browser in beforeAll");
    return value;
  };
  return {
    get service() {
      return started(service);
    },
    async newPage({ timezoneId = "UTC" } = {}) {
      const context = await started(browser).newContext({ viewport: { width: 1280, height: 860 }, timezoneId, locale: "zh-CN" });
      contexts.push(context);
      const page = await context.newPage();
      page.on("pageerror", (e) => pageErrors.push(e.message));
      return page;
    },
    codeLines() {
      try {
        return readFileSync(path.join(started(service).dataDir, "codes.log"), "utf8").trim().split("\n").map((l) => l.split("\t"));
      } catch (error) {
        if ((error as NodeJS.ErrnoException).code === "ENOENT") return [];  // no code sent yet
        throw error;
      }
    },
  };
}
