// The Outbox against the real local service in Chromium: a captured line is never lost and is
// delivered exactly once, whatever the service, the page or the store do meanwhile.
//
// The page's own files are answered from web/dist by a route on the service's origin, so the page
// keeps loading (and reloading) while the service process is stopped; every /api/ request goes to
// the real service.
import { readFile } from "node:fs/promises";
import path from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchChromium } from "../support/chromium";
import { webDist } from "../support/paths";
import { signIn, startService, type RunningService } from "../support/service";

interface ServiceFragment {
  id: string;
  clientId?: string;
  content: string;
  capturedAt: string;
  ingestedAt: string;
}

const TYPES: Record<string, string> = {
  ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".woff": "font/woff",
  ".svg": "image/svg+xml", ".png": "image/png", ".json": "application/json",
};

let browser: Browser;
let service: RunningService | undefined;
let context: BrowserContext | undefined;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await context?.close();
  context = undefined;
  await service?.stop();
  service = undefined;
});

async function servePageFromDisk(ctx: BrowserContext, origin: string) {
  await ctx.route(
    (url) => url.origin === origin && !url.pathname.startsWith("/api/"),
    async (route) => {
      const { pathname } = new URL(route.request().url());
      const file = pathname.startsWith("/assets/") ? path.join(webDist, pathname) : path.join(webDist, "index.html");
      try {
        const body = await readFile(file);
        await route.fulfill({ status: 200, body, contentType: TYPES[path.extname(file)] ?? "application/octet-stream" });
      } catch {
        await route.fulfill({ status: 404, body: "" });
      }
    },
  );
}

/** A fresh service with a signed-in account and a page of the browser version holding its token. */
async function setUp() {
  service = await startService();
  const account = await signIn(service);
  context = await browser.newContext();
  await servePageFromDisk(context, service.url);
  const page = await context.newPage();
  await page.goto(service.url + "/");
  await page.evaluate(({ token, email }) => {
    localStorage.setItem("zorv.token", token);
    localStorage.setItem("zorv.email", email);
  }, account);
  await reload(page);
  return { svc: service, ctx: context, page, token: account.token };
}

async function reload(page: Page) {
  await page.reload();
  await page.waitForFunction(() => !document.getElementById("boot"));
}

async function openAgain(ctx: BrowserContext, url: string) {
  const page = await ctx.newPage();
  await page.goto(url + "/");
  await page.waitForFunction(() => !document.getElementById("boot"));
  return page;
}

/** The in-page capture path (Capture panel, Capture page outside the shell). */
const capture = (page: Page, line: string) =>
  page.evaluate((text) => window.dispatchEvent(new CustomEvent("zorv:capture", { detail: text })), line);

const syncNow = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event("zorv:sync-now")));

const storedOutbox = (page: Page): Promise<Array<{ clientId: string; content: string }>> =>
  page.evaluate(() => JSON.parse(localStorage.getItem("zorv.outbox") ?? "[]"));

async function serviceFragments(svc: RunningService, token: string): Promise<ServiceFragment[]> {
  const res = await fetch(svc.url + "/api/fragments?limit=2000", { headers: { authorization: "Bearer " + token } });
  if (!res.ok) throw new Error(`fragments: ${res.status}`);
  return res.json();
}

const contentsOf = (list: ServiceFragment[]) => list.map((f) => f.content).sort();

describe("Outbox in the browser version", () => {
  it("a line captured while the service is down survives a reload and is delivered exactly once", async () => {
    const { svc, page, token } = await setUp();
    await capture(page, "在线时记下的一行");
    await expect.poll(() => storedOutbox(page)).toEqual([]);
    await syncNow(page); // the next pull writes the cache with the delivered line
    await expect.poll(() => page.evaluate(() => Object.keys(localStorage).some((k) => k.startsWith("zorv.cache.v1:") && localStorage.getItem(k)!.includes("在线时记下的一行")))).toBe(true);
    await svc.stop();
    await capture(page, "服务停了也要记下");
    await expect.poll(() => storedOutbox(page)).toHaveLength(1);

    await reload(page); // drawn from the cache while the service is down
    expect((await storedOutbox(page)).map((i) => i.content)).toEqual(["服务停了也要记下"]);
    await expect.poll(() => page.getByText("服务停了也要记下").count()).toBeGreaterThan(0);
    await expect.poll(() => page.getByText("在线时记下的一行").count()).toBeGreaterThan(0);

    await svc.start();
    await syncNow(page);
    await expect.poll(() => storedOutbox(page), { timeout: 30_000 }).toEqual([]);
    const delivered = (await serviceFragments(svc, token)).filter((f) => f.content === "服务停了也要记下");
    expect(delivered).toHaveLength(1);
    await reload(page);
    await page.waitForTimeout(500);
    expect((await serviceFragments(svc, token)).filter((f) => f.content === "服务停了也要记下")).toHaveLength(1);
  });

  it("a page closed while its submission is in flight delivers the line exactly once when opened again", async () => {
    const { svc, ctx, page, token } = await setUp();
    let reachedService!: () => void;
    const stored = new Promise<void>((r) => (reachedService = r));
    await page.route("**/api/fragments", async (route) => {
      if (route.request().method() !== "POST") return route.continue();
      await route.fetch(); // the service stores it; the page never hears back
      reachedService();
    });
    await capture(page, "提交中途关掉页面");
    await stored;
    expect((await storedOutbox(page)).map((i) => i.content)).toEqual(["提交中途关掉页面"]);
    await page.close();

    const again = await openAgain(ctx, svc.url);
    await expect.poll(() => storedOutbox(again), { timeout: 30_000 }).toEqual([]);
    const list = await serviceFragments(svc, token);
    expect(list.filter((f) => f.content === "提交中途关掉页面")).toHaveLength(1);
  });

  it("twenty lines across repeated service stops and starts arrive in capture order, no gap, no duplicate", async () => {
    const { svc, page, token } = await setUp();
    const lines = Array.from({ length: 20 }, (_, i) => `第 ${String(i + 1).padStart(2, "0")} 行`);
    let up = true;
    for (const [i, line] of lines.entries()) {
      if (i > 0 && i % 4 === 0) {
        if (up) await svc.stop();
        else await svc.start();
        up = !up;
      }
      await capture(page, line);
      await page.waitForTimeout(150);
    }
    if (!up) await svc.start();
    await syncNow(page);
    await expect.poll(() => storedOutbox(page), { timeout: 60_000 }).toEqual([]);

    const list = (await serviceFragments(svc, token)).filter((f) => f.content.startsWith("第 "));
    expect(contentsOf(list)).toEqual([...lines].sort());
    const byLine = new Map(list.map((f) => [f.content, f]));
    for (let i = 1; i < lines.length; i++) {
      expect(byLine.get(lines[i - 1])!.ingestedAt <= byLine.get(lines[i])!.ingestedAt).toBe(true);
      expect(byLine.get(lines[i - 1])!.capturedAt < byLine.get(lines[i])!.capturedAt).toBe(true);
    }
  });

  it("with the store full, a new capture is kept, shown and delivered; earlier Outbox items survive a reload", async () => {
    const { svc, page, token } = await setUp();
    await svc.stop();
    await capture(page, "早先的一行");
    await capture(page, "早先的二行");
    await expect.poll(() => storedOutbox(page)).toHaveLength(2);

    const filled = await page.evaluate(() => {
      let n = 0;
      for (let size = 1 << 20; size >= 1; size >>= 1) {
        for (;;) {
          try {
            localStorage.setItem(`filler-${n}`, "x".repeat(size));
            n++;
          } catch {
            break;
          }
        }
      }
      return n;
    });
    expect(filled).toBeGreaterThan(0);

    await reload(page);
    expect((await storedOutbox(page)).map((i) => i.content)).toEqual(["早先的一行", "早先的二行"]);

    await capture(page, "存满之后的一行");
    await expect.poll(() => page.getByText("存满之后的一行").count()).toBeGreaterThan(0);
    await expect.poll(() => page.getByText("本机存储已满").count()).toBeGreaterThan(0);
    expect((await storedOutbox(page)).map((i) => i.content)).toEqual(["早先的一行", "早先的二行"]);

    await svc.start();
    await syncNow(page);
    await expect.poll(() => storedOutbox(page), { timeout: 30_000 }).toEqual([]);
    const list = await serviceFragments(svc, token);
    expect(contentsOf(list)).toEqual(["存满之后的一行", "早先的一行", "早先的二行"].sort());
    await expect.poll(() => page.getByText("本机存储已满").count()).toBe(0);
  });
});
