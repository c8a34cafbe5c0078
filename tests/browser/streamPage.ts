// Opens the Main page of the browser version (served by the local service) as a signed-in user.
import type { Browser, BrowserContext, Locator, Page } from "playwright-core";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import type { RunningService } from "../support/service";

export interface MainPage {
  browser: Browser;
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

export interface OpenOptions {
  token: string;
  email: string;
  /** Extra storage entries written once, before the first page script runs. */
  seed?: { key: string; value: string }[];
  reducedMotion?: "reduce" | "no-preference";
  /** The page's time zone (the palette follows the local hour). */
  timezoneId?: string;
  viewport?: { width: number; height: number };
  /** A browser to open a new context in (closed with the context only); else one is launched. */
  browser?: Browser;
}

export async function openMain(service: RunningService, opts: OpenOptions): Promise<MainPage> {
  const browser = opts.browser ?? (await launchChromium());
  const context = await browser.newContext({
    viewport: opts.viewport ?? { width: 1280, height: 900 },
    reducedMotion: opts.reducedMotion ?? "no-preference",
    locale: "zh-CN",
    timezoneId: opts.timezoneId,
  });
  const entries = [{ key: "zorv.token", value: opts.token }, { key: "zorv.email", value: opts.email }, ...(opts.seed ?? [])];
  await context.addInitScript((items) => {
    if (localStorage.getItem("e2e.seeded")) return;
    for (const { key, value } of items) localStorage.setItem(key, value);
    localStorage.setItem("e2e.seeded", "1");
  }, entries);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(service.url + "/");
  return {
    browser,
    context,
    page,
    close: async () => {
      await (opts.browser ? context.close() : browser.close());
      if (errors.length) throw new Error(`page errors:\n${errors.join("\n")}`);
    },
  };
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}

/** The fragment cards on the board of a day label ("今天", "昨天", …), top first. */
export function boardCards(page: Page, day = "今天") {
  return page.getByRole("region", { name: day, exact: true }).locator("[data-fragment-id]");
}

/** The service's own list, read with the user's token. */
export async function serviceFragments(service: RunningService, token: string): Promise<any[]> {
  const res = await fetch(`${service.url}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${token}` } });
  if (!res.ok) throw new Error(`GET /api/fragments: ${res.status}`);
  const body = await res.json();
  return Array.isArray(body) ? body : body.fragments ?? body.items ?? [];
}

/** Text of the first match, or null while there is none (for expect.poll). */
export function textOf(locator: Locator): Promise<string | null> {
  return locator.first().textContent({ timeout: 250 }).catch(() => null);
}

export const poll = { timeout: 15_000, interval: 100 };

/** A fixed-offset zone in which the local hour is now `hour` (the clock itself keeps running). */
export function zoneWhereItIs(hour: number, now = new Date()): string {
  let offset = (hour - now.getUTCHours() + 24) % 24;
  if (offset > 12) offset -= 24;
  // The Etc zones count the other way round: Etc/GMT-8 is eight hours ahead of UTC.
  return offset === 0 ? "Etc/UTC" : `Etc/GMT${offset > 0 ? "-" : "+"}${Math.abs(offset)}`;
}
