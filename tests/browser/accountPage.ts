// What the Settings and Account suites share: finding the pages' parts, opening the two pages, and
// reading what the service or the browser hold.
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Page } from "playwright-core";
import { artifactsDir } from "../support/paths";
import type { RunningService } from "../support/service";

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

