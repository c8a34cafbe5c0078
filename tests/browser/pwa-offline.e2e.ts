// The browser version as an installed app: installable, starts without a network from what its
// service worker keeps, shows what waits in the Outbox, and delivers it once when back online.
import { afterAll, beforeAll, expect, it } from "vitest";
import { startService, signIn, type RunningService } from "../support/service";
import { cachedAddresses, controlled, PHONE, storeFragment } from "./pwaPage";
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

it("is installable: a manifest of the right type with its fields and icons, and a worker that controls the page", async () => {
  const { token, email } = await signIn(service);
  main = await openMain(service, { token, email, viewport: PHONE });
  const { page } = main;
  const version = await controlled(page);
  expect(version).toMatch(/^[0-9a-f]{16}$/);

  const href = await page.locator('link[rel="manifest"]').getAttribute("href");
  expect(href).toBe("/manifest.webmanifest");
  const res = await page.request.get(service.url + href);
  expect(res.status()).toBe(200);
  expect(res.headers()["content-type"]).toContain("application/manifest+json");
  const manifest = await res.json();
  expect(manifest).toMatchObject({
    name: "Mirelle",
    short_name: "Mirelle",
    start_url: "/",
    scope: "/",
    display: "standalone",
    theme_color: "#F5F0E5",
    background_color: "#F5F0E5",
    share_target: { action: "/share", method: "GET", params: { title: "title", text: "text", url: "url" } },
  });
  // An installable app needs an icon of at least 144 px that really arrives as an image.
  const sizes: number[] = [];
  for (const icon of manifest.icons) {
    const got = await page.request.get(new URL(icon.src, service.url).toString());
    expect(got.status(), icon.src).toBe(200);
    expect(got.headers()["content-type"]).toContain(icon.type);
    if (icon.sizes !== "any") sizes.push(Number(icon.sizes.split("x")[0]));
  }
  expect(Math.max(...sizes)).toBeGreaterThanOrEqual(512);
  expect(await page.locator('meta[name="theme-color"]').getAttribute("content")).toBe("#F5F0E5");

  const worker = await page.request.get(service.url + "/sw.js");
  expect(worker.headers()["content-type"]).toMatch(/javascript/);
  // The site's security policy stays on, with room for the worker to fetch the site's own files.
  expect(worker.headers()["content-security-policy"]).toContain("connect-src 'self'");
  expect((await page.request.get(service.url + "/")).headers()["content-security-policy"]).toContain("default-src 'self'");
  expect(await page.evaluate(() => navigator.serviceWorker.controller?.scriptURL)).toBe(service.url + "/sw.js");
});

it("starts offline from the worker's copy: the stream from the page's cache, the Outbox with the line captured offline; back online it is delivered once", async () => {
  const { page, context } = main!;
  const token = (await page.evaluate(() => localStorage.getItem("zorv.token")))!;
  await storeFragment(service, token, "地铁上也能看到的一条");
  await page.reload();
  const card = page.locator("[data-fragment-id]").filter({ hasText: "地铁上也能看到的一条" });
  await card.waitFor();
  await controlled(page);

  const posted: string[] = [];
  const fromWorker: string[] = [];
  page.on("response", (res) => {
    const req = res.request();
    if (res.fromServiceWorker()) fromWorker.push(new URL(req.url()).pathname);
    if (req.method() === "POST" && new URL(req.url()).pathname === "/api/fragments" && res.ok()) posted.push(req.postDataJSON().content);
  });

  // No network at all: the browser is offline and nothing listens on the service's port either.
  await context.setOffline(true);
  await service.stop();
  await page.reload();
  await card.waitFor();
  await page.getByRole("button", { name: "扔一条" }).click();
  const sheet = page.getByRole("dialog", { name: "扔一条" });
  await sheet.getByRole("textbox", { name: "扔一条" }).fill("断网时扔的一条");
  await sheet.getByRole("button", { name: "收下" }).click();
  await sheet.waitFor({ state: "detached" });

  // Another start without a network still has it: the stream shows it waiting and the Outbox lists it.
  await page.reload();
  await page.locator("[data-fragment-id]").filter({ hasText: "断网时扔的一条" }).waitFor();
  await card.waitFor();
  const status = page.getByRole("status").filter({ hasText: "条还没送到服务器" });
  await expect.poll(() => textOf(status), poll).toContain("有 1 条还没送到服务器");
  await status.getByRole("button", { name: "查看" }).click();
  const outbox = page.getByRole("dialog", { name: "待发送" });
  await expect.poll(() => outbox.locator(".zorv-outbox__text").allTextContents(), poll).toEqual(["断网时扔的一条"]);
  await screenshot(page, "pwa-offline-outbox");

  // The worker never keeps the service's answers: offline data comes from the page's own stores.
  const cached = await cachedAddresses(page);
  expect(Object.keys(cached)).toHaveLength(1);
  const [addresses] = Object.values(cached);
  expect(addresses).toContain("/index.html");
  expect(addresses.filter((a) => a.startsWith("/api/"))).toEqual([]);

  await service.start();
  await context.setOffline(false);
  await expect.poll(() => posted, poll).toEqual(["断网时扔的一条"]);
  await expect.poll(() => outbox.locator(".zorv-outbox__text").count(), poll).toBe(0);
  await page.waitForTimeout(1000);
  expect(posted).toEqual(["断网时扔的一条"]);
  const stored = (await serviceFragments(service, token)).filter((f) => f.content === "断网时扔的一条");
  expect(stored).toHaveLength(1);
  // The page and its code came from the worker; not one answer of the service did.
  expect(fromWorker).toContain("/");
  expect(fromWorker.some((p) => p.startsWith("/assets/"))).toBe(true);
  expect(fromWorker.filter((p) => p.startsWith("/api/"))).toEqual([]);
});
