// How the stream, search and the detail sheet look in the day and night palettes, with a fragment
// list rich enough to show every card variant (the rule engine writes no deep analysis and no bold
// phrases, so the list answer is a fixture), and that service text never turns into markup there.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { startService, signIn, type RunningService } from "../support/service";
import { makeFragments } from "../support/streamFixture";
import { boardCards, openMain, poll, screenshot, textOf, zoneWhereItIs } from "./streamPage";

const TRICKS = [
  "<script>window.__pwned = 1</script>",
  '<img src=x onerror="window.__pwned = 1">',
  '<a href="javascript:window.__pwned=1">点我</a>',
  "&lt;img src=x onerror=window.__pwned=1&gt;",
  '"><svg onload="window.__pwned=1">',
];

let service: RunningService;
let account: { token: string; email: string };

beforeAll(async () => {
  service = await startService();
  account = await signIn(service);
});
afterAll(async () => {
  await service?.stop();
});

function fixture(now: Date) {
  const list = makeFragments(36, { days: 3, now: now.getTime() - 60_000 });
  const evil = {
    ...list[0],
    id: "evil",
    state: "ready",
    capturedAt: new Date(now.getTime() - 30_000).toISOString(),
    content: `原文陷阱 ${TRICKS.join(" ")}`,
    formatted: `# 陷阱 ${TRICKS[0]}\n- **${TRICKS[1]}** 项\n${TRICKS[2]} *${TRICKS[3]}*\n**${TRICKS[4]}**`,
    tags: TRICKS.slice(0, 3),
    sourceApp: TRICKS[1],
    summary: `摘要 ${TRICKS[1]}`,
    contextDesc: TRICKS[2],
    category: TRICKS[0],
    entityRefs: ["e-evil"],
    deep: { title: `陷阱${TRICKS[1]}·标题`, nature: TRICKS[4], style: "犀利", memoSuppressed: false },
  };
  const entities = [
    { id: "e-wang", displayName: "老王", type: "person", mentionCount: 3, lastMentionAt: evil.capturedAt, aliases: [], pendingMergeCandidates: [] },
    { id: "e-evil", displayName: TRICKS[1], type: "person", mentionCount: 1, lastMentionAt: evil.capturedAt, aliases: [], pendingMergeCandidates: [] },
  ];
  return { fragments: [evil, ...list], entities };
}

async function serveFixture(page: Page, now: Date) {
  const { fragments, entities } = fixture(now);
  await page.route(/\/api\/fragments\?/, (route) =>
    route.request().method() === "GET" ? route.fulfill({ json: fragments }) : route.continue(),
  );
  await page.route(/\/api\/entities$/, (route) => route.fulfill({ json: entities }));
}

async function expectInert(page: Page, scope: string) {
  const found = await page.evaluate(
    (sel) =>
      [...document.querySelectorAll(sel)].flatMap((root) =>
        [...root.querySelectorAll("script, img, svg, iframe, a, object, embed, [onerror], [onload]")].map((e) => e.outerHTML),
      ),
    scope,
  );
  expect(found).toEqual([]);
  expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();
}

const nav = (page: Page, name: string) => page.getByRole("navigation", { name: "导航" }).getByRole("button", { name }).click();

describe.each([
  ["day", 11],
  ["night", 22],
])("%s palette", (palette, hour) => {
  it("stream, search and the detail sheet draw service text as text", async () => {
    const now = new Date();
    const main = await openMain(service, { ...account, timezoneId: zoneWhereItIs(hour, now) });
    const { page } = main;
    try {
      await serveFixture(page, now);
      await page.reload();
      await expect.poll(() => textOf(boardCards(page).first()), poll).toContain("陷阱 <script>window.__pwned = 1</script>");
      expect(await page.evaluate(() => document.documentElement.dataset.sky ?? "day")).toBe(palette);
      expect(await page.locator("[data-variant=formatted]").count()).toBeGreaterThan(0);
      expect(await page.locator("[data-variant=plain]").count()).toBeGreaterThan(0);
      await expectInert(page, ".zorv-stream");
      await page.waitForTimeout(800);
      await screenshot(page, `stream-${palette}`);

      await page.getByRole("region", { name: "今天", exact: true }).locator("[data-variant=formatted]").filter({ hasText: "已就绪" }).nth(1).click();
      const sheet = page.getByRole("dialog", { name: "碎片详情" });
      await sheet.waitFor();
      await page.waitForTimeout(600);
      await screenshot(page, `detail-${palette}`);
      await sheet.getByRole("button", { name: "关闭" }).click();
      await sheet.waitFor({ state: "hidden" });

      await boardCards(page).first().click();
      await sheet.getByRole("button", { name: "看原文" }).click();
      await sheet.getByTitle("点此改类别").click();
      expect(await sheet.textContent()).toContain("<script>");
      await expectInert(page, "[role=dialog]");
      await sheet.getByRole("button", { name: "关闭" }).click();
      await sheet.waitFor({ state: "hidden" });

      await nav(page, "检索");
      const field = page.getByLabel("搜索", { exact: true });
      await field.fill("原文陷阱");
      await field.press("Enter");
      await page.getByText(/^「原文陷阱」· 1 条结果 · 本机检索 \d+ms$/).waitFor();
      await expectInert(page, ".zorv-search");
      await field.fill("咖啡");
      await field.press("Enter");
      await page.getByText(/「咖啡」· \d+ 条结果/).waitFor();
      await page.waitForTimeout(1200);
      await screenshot(page, `search-${palette}`);
    } finally {
      await main.close();
    }
  });
});

it("with reduced motion a new capture fades in instead of landing and the waiting dot holds still", async () => {
  const main = await openMain(service, { ...account, reducedMotion: "reduce" });
  const { page } = main;
  try {
    await page.route("**/api/fragments", async (route) => {
      if (route.request().method() === "POST") await new Promise((r) => setTimeout(r, 3000));
      await route.continue();
    });
    const field = page.getByLabel("快速记录");
    await field.fill("安静地记一条");
    await field.press("Enter");
    const card = boardCards(page).first();
    await expect.poll(() => textOf(card), poll).toContain("安静地记一条");
    expect(await card.evaluate((el) => el.closest(".zorv-land")?.className)).toBe("zorv-land zorv-land--fade");
    const dot = card.locator(".zorv-dot");
    expect(await dot.evaluate((el) => [getComputedStyle(el).animationName, getComputedStyle(el).opacity])).toEqual(["none", "0.75"]);
  } finally {
    await main.close();
  }
});
