// How the Capture panel looks over the Desktop shell of the browser version, day and night.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signIn, startService, type RunningService } from "../support/service";
import { openMain, screenshot, zoneWhereItIs } from "./streamPage";

let service: RunningService;
let account: { token: string; email: string };

beforeAll(async () => {
  service = await startService();
  account = await signIn(service);
});
afterAll(async () => {
  await service?.stop();
});

describe.each([
  ["day", 11],
  ["night", 22],
])("Capture panel, %s", (palette, hour) => {
  it("opens over the Desktop shell with its header, hint and the hotkey", async () => {
    const main = await openMain(service, {
      ...account,
      viewport: { width: 1280, height: 800 },
      timezoneId: zoneWhereItIs(hour),
      seed: [{ key: "zorv.hotkey", value: "Ctrl+Shift+K" }],
    });
    const { page } = main;
    try {
      await page.getByRole("navigation", { name: "导航" }).waitFor();
      await page.keyboard.press("Control+Shift+K");
      const panel = page.getByRole("dialog", { name: "扔给我" });
      await panel.waitFor();
      expect(await panel.textContent()).toContain("Ctrl + Shift + K");
      await page.keyboard.type("一句话扔进来看看");
      await page.waitForTimeout(500);
      await screenshot(page, `capture-panel-${palette}`);
      await main.close();
    } catch (e) {
      await main.browser.close();
      throw e;
    }
  });
});
