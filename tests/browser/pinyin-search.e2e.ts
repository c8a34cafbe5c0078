// Tried as a new user would, against the real service: finding a line by how it sounds.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startService, signIn, type RunningService } from "../support/service";
import { boardCards, openMain, poll, screenshot, zoneWhereItIs, type MainPage } from "./streamPage";

let service: RunningService;
const opened: MainPage[] = [];

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  for (const main of opened) await main.close();
  await service?.stop();
});

async function capture(token: string, content: string) {
  const res = await fetch(service.url + "/api/fragments", {
    method: "POST",
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
    body: JSON.stringify({ content, channel: "hotkey", clientId: `e2e-${Math.random().toString(36).slice(2)}`, capturedAt: new Date().toISOString() }),
  });
  if (!res.ok) throw new Error(`POST /api/fragments: ${res.status}`);
}

const nav = (page: Page, name: string) => page.getByRole("navigation", { name: "导航" }).getByRole("button", { name }).click();

describe("pinyin search", () => {
  it.each([
    { sky: "day", hour: 11 },
    { sky: "night", hour: 22 },
  ])("王芳 and 重庆 are found by wf, wangfang and chongqing, with the stretch marked ($sky)", async ({ sky, hour }) => {
    const { token, email } = await signIn(service);
    const lines = ["周五和王芳去重庆出差", "王芳说她的生日在三月", "重庆的火锅底料还剩两包", "今天天气不错 wf 无关"];
    for (const line of lines) await capture(token, line);
    const main = await openMain(service, { token, email, timezoneId: zoneWhereItIs(hour) });
    opened.push(main);
    const { page } = main;
    await expect.poll(() => boardCards(page).count(), poll).toBe(4);
    await nav(page, "检索");
    const field = page.getByLabel("搜索", { exact: true });
    const results = page.getByRole("region", { name: "搜索结果" });

    for (const { query, found, mark } of [
      // The direct hit on "wf" comes first, then the pinyin hits in list order (newest first).
      { query: "wf", found: [lines[3], lines[1], lines[0]], mark: ["wf", "王芳", "王芳"] },
      { query: "wangfang", found: [lines[1], lines[0]], mark: ["王芳", "王芳"] },
      { query: "chongqing", found: [lines[2], lines[0]], mark: ["重庆", "重庆"] },
    ]) {
      await field.fill(query);
      await field.press("Enter");
      await page.getByText(new RegExp(`^「${query}」· ${found.length} 条结果 · 本机检索 \\d+ms$`)).waitFor();
      const cards = results.locator("[data-fragment-id]");
      expect(await cards.allTextContents()).toEqual(found.map((line) => expect.stringContaining(line)));
      for (const [i, stretch] of mark.entries()) {
        const marks = await cards.nth(i).locator("mark.zorv-hit").allTextContents();
        expect(marks.length).toBeGreaterThan(0);
        expect(new Set(marks)).toEqual(new Set([stretch]));
      }
      // The marks are the only addition: the cards hold no element the formatter does not make.
      const strangers = await results.evaluate((el) =>
        [...el.querySelectorAll(".zorv-rcard__body *")].map((e) => e.tagName).filter((t) => !/^(P|UL|LI|B|I|H2|H3|H4|MARK|DIV)$/.test(t)),
      );
      expect(strangers).toEqual([]);
    }
    await screenshot(page, `search-pinyin-${sky}`);
  });
});
