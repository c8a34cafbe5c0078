// Two devices of one account in real Chromium against the real local service, one as the desktop
// shell's page (its bridge recorded) and one as the browser version (its Notification recorded):
// memos that fell due are announced by exactly one of them, however they race.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "../support/chromium";
import { signIn, startService, type RunningService } from "../support/service";
import { api, stored } from "./accountPage";

let service: RunningService;
let browser: Browser;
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

// What each kind of device shows its notices through, recorded in `__shown` in the page.
const AS_SHELL = `
  window.__shown = [];
  window.__ZORV_BRIDGE__ = {
    emit: async (name, payload) => { if (name === "zorv:notify-memo") window.__shown.push(payload.text); },
    listen: async () => () => {},
  };`;
const AS_BROWSER = `
  window.__shown = [];
  window.Notification = class {
    static permission = "granted";
    static requestPermission = async () => "granted";
    constructor(title) { window.__shown.push(title); }
    close() {}
  };`;

async function device(kind: string, token: string, email: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, timezoneId: "UTC", locale: "zh-CN" });
  contexts.push(context);
  await context.addInitScript({ content: kind });
  await context.addInitScript({
    content: `localStorage.setItem("zorv.token", ${JSON.stringify(token)}); localStorage.setItem("zorv.email", ${JSON.stringify(email)});`,
  });
  const page = await context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  return page;
}

const shown = (page: Page) => page.evaluate(() => (window as unknown as { __shown: string[] }).__shown);
const settledIds = async (page: Page) => (JSON.parse((await stored(page, "zorv.memoReminders")) ?? "{}") as { announced?: string[] }).announced ?? [];

describe("a due memo across the desktop shell and the browser of one account", () => {
  it("is announced by one device only", async () => {
    const { token, email } = await signIn(service, `announce-${Date.now()}@example.com`);
    const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
    const texts = ["交房租给房东", "取快递", "给妈妈打电话"];
    const ids: string[] = [];
    for (const what of texts) ids.push((await api(service, "POST", "/api/memos", token, { fragmentId: null, at: yesterday, what })).body.id);

    const shell = await device(AS_SHELL, token, email);
    const web = await device(AS_BROWSER, token, email);
    await Promise.all([shell.goto(service.url), web.goto(service.url)]);
    // Both have settled every memo: shown it, or heard that the other device did.
    for (const page of [shell, web])
      await expect.poll(async () => (await settledIds(page)).sort(), { timeout: 20_000 }).toEqual([...ids].sort());

    const all = [...(await shown(shell)), ...(await shown(web))];
    expect(all.sort()).toEqual([...texts].sort());
    // A reload on either device announces nothing again.
    await Promise.all([shell.reload(), web.reload()]);
    await expect.poll(async () => (await settledIds(web)).length, { timeout: 20_000 }).toBe(ids.length);
    await web.waitForTimeout(1500);
    expect([...(await shown(shell)), ...(await shown(web))]).toEqual([]);
  }, 60_000);

  it("a device that was offline when the memo fell due sends its claim later, so the other stays quiet", async () => {
    const { token, email } = await signIn(service, `offline-${Date.now()}@example.com`);
    const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
    const id = (await api(service, "POST", "/api/memos", token, { fragmentId: null, at: yesterday, what: "还书" })).body.id as string;

    const web = await device(AS_BROWSER, token, email);
    // The browser reads its memos, but its claim finds no service.
    await web.route("**/api/memos/*/announce", (route) => route.abort("internetdisconnected"));
    await web.goto(service.url);
    await expect.poll(() => shown(web), { timeout: 20_000 }).toEqual(["还书"]);
    await web.unroute("**/api/memos/*/announce");
    await web.context().setOffline(true);
    await web.context().setOffline(false);
    // Back online: the claim it owed reaches the service, and the shell then announces nothing.
    await expect.poll(async () => (JSON.parse((await stored(web, "zorv.memoReminders")) ?? "{}") as { unclaimed?: unknown }).unclaimed, { timeout: 20_000 }).toBeUndefined();
    const shell = await device(AS_SHELL, token, email);
    await shell.goto(service.url);
    await expect.poll(() => settledIds(shell), { timeout: 20_000 }).toEqual([id]);
    expect(await shown(shell)).toEqual([]);
  }, 60_000);
});
