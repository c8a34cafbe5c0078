// How the Capture panel looks over the Desktop shell of the browser version, day and night: its
// place and measures, the order of its parts, and the panel compared with its reference picture.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectMatchesReference } from "../support/references";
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
      // The field takes the keyboard 60 ms after the panel opens; keys before that go nowhere.
      const field = panel.getByRole("textbox");
      await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
      await page.keyboard.type("一句话扔进来看看");
      expect(await field.inputValue()).toBe("一句话扔进来看看");
      await page.waitForTimeout(500);
      await screenshot(page, `capture-panel-${palette}`);

      const facts = await panel.evaluate((el) => {
        const box = (sel: string) => {
          const r = (sel ? el.querySelector(sel)! : el).getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
        };
        const css = (sel: string) => getComputedStyle(el.querySelector(sel)!);
        return {
          panel: box(""),
          title: { ...box(".zorv-capture-panel__title"), text: el.querySelector(".zorv-capture-panel__title")!.textContent },
          hotkey: { ...box(".zorv-capture-panel__hotkey"), face: css(".zorv-capture-panel__hotkey").fontFamily },
          field: { ...box(".zorv-capture-panel__field"), placeholder: el.querySelector("input")!.placeholder, weight: css(".zorv-capture-panel__field").fontWeight },
          hint: { ...box(".zorv-capture-panel__hint"), text: el.querySelector(".zorv-capture-panel__hint")!.textContent },
          save: { ...box(".zorv-capture-panel__save"), text: el.querySelector(".zorv-capture-panel__save")!.textContent, seal: css(".zorv-capture-panel__save").backgroundColor },
          seal: getComputedStyle(document.documentElement).getPropertyValue("--color-seal").trim(),
        };
      });
      // 520 px wide in the middle of a 1280 px window, 18 % of its 800 px height from the top.
      expect(facts.panel.width).toBe(520);
      expect(facts.panel.left).toBe((1280 - 520) / 2);
      expect(facts.panel.top).toBeCloseTo(0.18 * 800, 0);
      // The header (扔给我, the hotkey at the right), the field, then the hint and 记下.
      expect(facts.title.text).toBe("扔给我");
      expect(facts.hotkey.face).toMatch(/monospace/);
      expect(facts.hotkey.left).toBeGreaterThan(facts.title.right);
      expect(facts.hotkey.right).toBeCloseTo(facts.field.right, 0);
      expect(facts.field).toMatchObject({ placeholder: "想到什么，一句话扔进来…", weight: "300" });
      expect(facts.field.top).toBeGreaterThan(facts.title.bottom);
      expect(facts.hint.text).toBe("回车即存 · 不选分类 · 不打标签");
      expect(facts.hint.top).toBeGreaterThan(facts.field.bottom);
      expect(facts.save.text).toBe("记下");
      expect(facts.save.left).toBeGreaterThan(facts.hint.right);
      expect(facts.save.right).toBeCloseTo(facts.field.right, 0);
      expect(facts.seal).not.toBe("");
      expect(facts.save.seal).toBe(await page.evaluate((c) => {
        const probe = document.createElement("i");
        probe.style.color = c;
        document.body.append(probe);
        const rgb = getComputedStyle(probe).color;
        probe.remove();
        return rgb;
      }, facts.seal));

      // The caret blinks; the picture is of the panel, not of the caret's moment.
      await page.addStyleTag({ content: ".zorv-capture-panel__field { caret-color: transparent !important; }" });
      expectMatchesReference(await panel.screenshot({ animations: "disabled" }), `capture-panel-${palette}`);
      await main.close();
    } catch (e) {
      await main.browser.close();
      throw e;
    }
  });
});
