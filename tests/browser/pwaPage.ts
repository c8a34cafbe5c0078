// Helpers of the installable-app suites: a phone-sized page of the browser version and what its
// service worker holds.
import type { Page } from "playwright-core";
import type { RunningService } from "../support/service";

export const PHONE = { width: 390, height: 844 };

/** Waits until a service worker controls the page and answers its build version. */
export async function controlled(page: Page): Promise<string> {
  await page.waitForFunction(() => !!navigator.serviceWorker?.controller, null, { timeout: 15_000 });
  return page.evaluate(() => document.querySelector('meta[name="mirelle-build"]')?.getAttribute("content") ?? "");
}

/** Every address the worker's caches hold, by cache name. */
export function cachedAddresses(page: Page): Promise<Record<string, string[]>> {
  return page.evaluate(async () => {
    const out: Record<string, string[]> = {};
    for (const name of await caches.keys()) out[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname);
    return out;
  });
}

/** Stores a fragment through the service's API, as another device of the user would. */
export async function storeFragment(service: RunningService, token: string, content: string, channel = "hotkey") {
  const res = await fetch(service.url + "/api/fragments", {
    method: "POST",
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
    body: JSON.stringify({ content, channel, clientId: "seed-" + Math.random().toString(36).slice(2), capturedAt: new Date().toISOString() }),
  });
  if (!res.ok) throw new Error(`POST /api/fragments: ${res.status}`);
}
