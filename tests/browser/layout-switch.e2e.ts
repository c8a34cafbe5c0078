// Resizing across the 768 px line switches between the Desktop shell and the Compact layout live;
// a capture queued while the service is down, and text typed but not sent, survive the switches,
// and the capture reaches the service once it is back.
import { afterAll, beforeAll, expect, it } from "vitest";
import { signIn, startService, type RunningService } from "../support/service";
import { openMain, serviceFragments } from "./streamPage";

let service: RunningService;

beforeAll(async () => {
  service = await startService();
});
afterAll(async () => {
  await service?.stop();
});

it("1280 → 600 → 1280 keeps a queued capture and a half-typed line; the capture arrives once the service is back", async () => {
  const account = await signIn(service);
  const main = await openMain(service, { ...account, viewport: { width: 1280, height: 800 }, seed: [{ key: "zorv.hotkey", value: "Ctrl+Shift+K" }] });
  const { page } = main;
  const queued = () => page.evaluate(() => JSON.parse(localStorage.getItem("zorv.outbox") ?? "[]").map((i: { content: string }) => i.content));
  const panel = page.getByRole("dialog", { name: "扔给我" });
  const sidebar = page.getByRole("navigation", { name: "导航" });
  const tabBar = page.getByRole("navigation", { name: "标签栏" });
  try {
    await sidebar.waitFor();
    await service.stop();

    await page.keyboard.press("Control+Shift+K");
    await panel.waitFor();
    await page.waitForTimeout(100);
    await page.keyboard.type("断网时记的一条");
    await page.keyboard.press("Enter");
    await panel.waitFor({ state: "detached" });
    expect(await queued()).toEqual(["断网时记的一条"]);

    await page.keyboard.press("Control+Shift+K");
    await panel.waitFor();
    await page.waitForTimeout(100);
    await page.keyboard.type("还没写完");

    await page.setViewportSize({ width: 600, height: 800 });
    await tabBar.waitFor();
    expect(await sidebar.count()).toBe(0);
    const card = page.locator(".zorv-m-card", { hasText: "断网时记的一条" });
    await card.waitFor();
    expect(await card.textContent()).toContain("待整理");
    await page.getByRole("button", { name: "扔一条" }).click();
    await page.getByRole("dialog", { name: "扔一条" }).getByRole("textbox").fill("手机上也没写完");
    expect(await queued()).toEqual(["断网时记的一条"]);

    await page.setViewportSize({ width: 1280, height: 800 });
    await sidebar.waitFor();
    expect(await tabBar.count()).toBe(0);
    await page.getByText("断网时记的一条").first().waitFor();
    await page.keyboard.press("Control+Shift+K");
    expect(await panel.getByRole("textbox").inputValue()).toBe("还没写完");
    await page.keyboard.press("Escape");
    expect(await queued()).toEqual(["断网时记的一条"]);

    await service.start();
    // Building the Compact layout starts a full pull, whose arrival sends the Outbox on its way.
    await page.setViewportSize({ width: 390, height: 844 });
    await tabBar.waitFor();
    await expect
      .poll(async () => (await serviceFragments(service, account.token)).filter((f) => f.content === "断网时记的一条").length, { timeout: 30_000, interval: 500 })
      .toBe(1);
    await expect.poll(queued, { timeout: 10_000 }).toEqual([]);
    await page.waitForTimeout(1500);
    expect((await serviceFragments(service, account.token)).filter((f) => f.content === "断网时记的一条")).toHaveLength(1);
    expect(await page.locator(".zorv-m-card", { hasText: "断网时记的一条" }).count()).toBe(1);

    await page.getByRole("button", { name: "扔一条" }).click();
    expect(await page.getByRole("dialog", { name: "扔一条" }).getByRole("textbox").inputValue()).toBe("手机上也没写完");
    await main.close();
  } catch (e) {
    await main.browser.close();
    throw e;
  }
});
