// What the eye checks, measured in the real browser by day and by night: a line queued while the
// network is down in the compact layout (its sheet and the delivery line), the compact entity
// avatars, and the weekly gift's title over a pale cover.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { signIn, startService, type RunningService } from "../support/service";
import { waitUntil } from "../service/http";
import { serveCompactFixture } from "./compactFixture";
import { poll, screenshot, zoneWhereItIs } from "./streamPage";

let service: RunningService;
let browser: Browser;
const errors: string[] = [];

beforeAll(async () => {
  service = await startService();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.stop();
  expect(errors).toEqual([]);
});

/** Relative luminance of an sRGB colour given as 0–255 channels. */
function luminance([r, g, b]: number[]): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
const contrast = (a: number[], b: number[]) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};
const channels = (css: string) => (css.match(/[\d.]+/g) ?? []).map(Number);

async function pageAt(hour: number, account: { token: string; email: string }, viewport: { width: number; height: number }): Promise<Page> {
  const context = await browser.newContext({ viewport, locale: "zh-CN", timezoneId: zoneWhereItIs(hour), reducedMotion: "reduce" });
  await context.addInitScript(
    ([t, e]) => {
      localStorage.setItem("zorv.token", t);
      localStorage.setItem("zorv.email", e);
    },
    [account.token, account.email],
  );
  const page = await context.newPage();
  page.on("pageerror", (e) => errors.push(String(e)));
  return page;
}

const PHONE = { width: 390, height: 844 };
const tab = (page: Page, name: string) => page.getByRole("navigation", { name: "标签栏" }).getByRole("button", { name, exact: true });

describe.each([
  ["day", 10],
  ["night", 22],
])("%s", (sky, hour) => {
  it("a line queued while offline in the compact layout: the delivery line, its way into the Outbox, and a sheet that says this device only", async () => {
    const account = await signIn(service, `offline-${sky}-${Date.now()}@example.com`);
    const page = await pageAt(hour, account, PHONE);
    try {
      await page.goto(service.url);
      await tab(page, "时间流").waitFor();
      await page.context().setOffline(true);
      await page.getByRole("button", { name: "扔一条" }).click();
      await page.getByRole("dialog", { name: "扔一条" }).getByRole("textbox").fill("地铁里没信号，先记下：周五前把合同寄出");
      await page.getByRole("button", { name: "收下" }).click();
      const line = page.locator(".zorv-m-status").getByText(/有 1 条还没送到服务器/);
      await line.waitFor({ timeout: poll.timeout });
      await page.getByRole("dialog", { name: "扔一条" }).waitFor({ state: "detached" });
      await screenshot(page, `readable-compact-offline-${sky}`);

      // The capture sheet's backdrop: deeper than the other overlays' and blurred.
      await page.getByRole("button", { name: "扔一条" }).click();
      const backdrop = page.locator(".zorv-m-backdrop--sheet");
      await page.waitForTimeout(400); // its fade-in
      expect(await backdrop.evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).backdropFilter])).toEqual([
        "rgba(6, 10, 22, 0.46)",
        "blur(3px)",
      ]);
      await page.mouse.click(200, 80);
      await page.getByRole("dialog", { name: "扔一条" }).waitFor({ state: "detached" });

      await page.locator(".zorv-m-card").first().click();
      const sheet = page.getByRole("dialog", { name: "碎片详情" });
      await sheet.waitFor();
      const record = sheet.locator(".zorv-m-detail__record");
      await record.scrollIntoViewIfNeeded();
      const said = await record.textContent();
      expect(said).toContain("还没落库 · 只在这台设备上");
      expect(said).toContain("这台设备 · 送到服务器后才会整理");
      expect(said).not.toContain("云端");
      await screenshot(page, `readable-compact-offline-sheet-${sky}`);
      await sheet.getByRole("button", { name: "关闭" }).click();
      await sheet.waitFor({ state: "detached" });

      await page.locator(".zorv-m-status").getByRole("button", { name: "查看" }).click();
      const outbox = page.getByRole("dialog", { name: "待发送" });
      await outbox.waitFor();
      expect(await outbox.getByRole("listitem").count()).toBe(1);
      await screenshot(page, `readable-compact-outbox-${sky}`);
    } finally {
      await page.context().close();
    }
  });

  it("compact entity avatars: every letter reads on its fill", async () => {
    const account = await signIn(service, `avatars-${sky}-${Date.now()}@example.com`);
    const page = await pageAt(hour, account, PHONE);
    try {
      const fx = await serveCompactFixture(page, new Date(), true);
      const at = fx.fragments[0].capturedAt;
      const names = ["老王", "季度预算", "妈妈", "桂花拿铁", "周报"];
      const entities = names.map((displayName, i) => ({
        id: `e-${i}`, displayName, type: "person", mentionCount: 6 - i, lastMentionAt: at, aliases: [], pendingMergeCandidates: [],
      }));
      await page.route(/\/api\/entities$/, (route) => route.fulfill({ json: entities }));
      await page.goto(service.url);
      await tab(page, "主题").click();
      await page.getByRole("button", { name: "实体", exact: true }).click();
      const avatars = page.locator(".zorv-m-avatar");
      await expect.poll(() => avatars.count(), poll).toBe(5);
      const looks = await avatars.evaluateAll((els) => els.map((el) => ({ color: getComputedStyle(el).color, background: getComputedStyle(el).backgroundColor })));
      // The three fixed fills are opaque; the theme's two are tints of the sheet behind them.
      for (const look of looks.slice(2)) {
        const bg = channels(look.background);
        expect(bg[3] ?? 1).toBe(1);
        expect(contrast(channels(look.color), bg)).toBeGreaterThanOrEqual(4.5);
      }
      await screenshot(page, `readable-compact-avatars-${sky}`);
    } finally {
      await page.context().close();
    }
  });

  it("the weekly gift's title reads at 3:1 or better over a pale cover", async () => {
    const account = await signIn(service, `misty-${sky}-${Date.now()}@example.com`);
    // Too few lines for a mood: the pale, misty cover.
    for (const [k, content] of ["和客户开会，好开心", "写周报"].entries()) {
      const res = await fetch(`${service.url}/api/fragments`, {
        method: "POST",
        headers: { "content-type": "application/json", authorization: `Bearer ${account.token}` },
        body: JSON.stringify({ content, channel: "hotkey", clientId: `misty-${k}`, capturedAt: new Date(Date.now() - k * 1000).toISOString() }),
      });
      expect(res.ok).toBe(true);
    }
    const pending = () => fetch(`${service.url}/api/fragments/pending`, { headers: { authorization: `Bearer ${account.token}` } }).then((r) => r.json());
    await waitUntil(pending, (p: any) => p.fragments.length === 0, 30_000);

    const page = await pageAt(hour, account, { width: 1280, height: 900 });
    try {
      await page.goto(service.url);
      await page.getByRole("navigation", { name: "导航" }).getByRole("button", { name: "每周回礼" }).click();
      const title = page.locator(".zorv-wx").getByRole("heading", { name: "本周回礼" });
      await title.waitFor();
      await page.waitForTimeout(600);
      await screenshot(page, `readable-digest-title-${sky}`);
      // The rule engine wrote this digest: no "✦" mark claims a model did.
      expect(await page.locator(".zorv-digest__badge").textContent()).toBe("规则整理");

      // What lies behind the words: the title drawn without its letters, read pixel by pixel.
      const hide = await page.addStyleTag({ content: ".zorv-digest__title { color: transparent !important; text-shadow: none !important; }" });
      const png = await title.screenshot();
      await hide.evaluate((el) => (el as Element).remove());
      const brightest = await page.evaluate(async (b64) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const canvas = document.createElement("canvas");
        canvas.width = img.width;
        canvas.height = img.height;
        const ctx = canvas.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        const data = ctx.getImageData(0, 0, img.width, img.height).data;
        const sums: [number, number, number, number][] = [];
        for (let i = 0; i < data.length; i += 4) sums.push([data[i] + data[i + 1] + data[i + 2], data[i], data[i + 1], data[i + 2]]);
        sums.sort((a, b) => b[0] - a[0]);
        return sums[Math.floor(sums.length * 0.01)].slice(1);
      }, png.toString("base64"));
      const paper = [0xfd, 0xfb, 0xf4];
      expect(contrast(paper, brightest)).toBeGreaterThanOrEqual(3);
    } finally {
      await page.context().close();
    }
  });
});
