// The Capture page as the browser draws it, served by the real local service, at a fixed time of
// day. Leaves day, dusk and night screenshots in test-artifacts/ for a person to look at.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import { startService, type RunningService } from "../support/service";

let service: RunningService;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  service = await startService();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

describe("capture page look", () => {
  it.each([
    // name, local hour, data-sky, panel, ink
    ["day", 10, null, "rgb(253, 251, 244)", "rgb(38, 36, 31)"],
    ["dusk", 18, "dusk", "rgb(250, 244, 230)", "rgb(38, 36, 31)"],
    ["night", 22, "night", "rgb(31, 33, 38)", "rgb(236, 230, 217)"],
  ])("draws the card in the %s palette", async (name, hour, sky, panel, ink) => {
    const page = await browser.newPage({ viewport: { width: 600, height: 240 }, deviceScaleFactor: 2 });
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.clock.setFixedTime(new Date(2026, 11, 15, hour as number, 0));
    await page.goto(`${service.url}/index.html?capture=1`);

    const field = page.getByPlaceholder("想到什么，一句话扔进来…");
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    await field.fill(name === "day" ? "" : "窗外的雨停了，记得给阳台的花浇水");
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(400); // entrance animation

    const readLook = () => page.evaluate(() => {
      const css = (sel: string) => getComputedStyle(document.querySelector(sel)!);
      return {
        sky: document.querySelector(".sunny")!.getAttribute("data-sky"),
        rootSky: document.documentElement.getAttribute("data-sky"),
        boot: document.getElementById("boot") !== null,
        panel: css(".zorv-capture-sheet").backgroundColor,
        ink: css(".zorv-capture-sheet").color,
        seal: css(".zorv-capture-commit").backgroundColor,
        titleFace: css(".zorv-capture-title").fontFamily,
        titleWeight: css(".zorv-capture-title").fontWeight,
        pillFace: css(".zorv-capture-accel").fontFamily,
        accel: document.querySelector(".zorv-capture-accel")!.textContent,
        serifLoaded: [...document.fonts].some((f) => f.family.includes("Noto Serif SC") && f.status === "loaded"),
        // Characters of the typed line that no loaded serif face holds (the page declares the
        // face's subsets as its text needs them).
        typedWithoutFace: [...(document.querySelector(".zorv-capture-field") as HTMLInputElement).value].filter((ch) => {
          const cp = ch.codePointAt(0)!;
          return ![...document.fonts].some(
            (f) =>
              f.family.includes("Noto Serif SC") &&
              f.status === "loaded" &&
              f.unicodeRange.split(",").some((part) => {
                const [from, to] = part.trim().replace(/^U\+/i, "").split("-").map((h) => parseInt(h, 16));
                return from <= cp && cp <= (to ?? from);
              }),
          );
        }),
      };
    });
    await expect.poll(async () => (await readLook()).typedWithoutFace, { timeout: 15_000 }).toEqual([]);
    const look = await readLook();
    await page.screenshot({ path: path.join(artifactsDir, `capture-${name}.png`) });
    await page.close();

    expect(errors).toEqual([]);
    expect(look).toMatchObject({
      sky,
      rootSky: sky,
      boot: false,
      panel,
      ink,
      seal: "rgb(166, 61, 47)",
      titleWeight: "600",
      // Chromium runs on a Linux desktop here, where the stored "Cmd" is the key called Super.
      accel: "Super + Shift + Space",
      serifLoaded: true,
      typedWithoutFace: [],
    });
    expect(look.titleFace).toMatch(/^"Noto Serif SC"/);
    expect(look.pillFace).toMatch(/monospace/);
  });

  it("cuts its motion short when the system asks for reduced motion", async () => {
    const context = await browser.newContext({ reducedMotion: "reduce", viewport: { width: 600, height: 240 } });
    const page = await context.newPage();
    await page.goto(`${service.url}/index.html?capture=1`);
    await page.getByPlaceholder("想到什么，一句话扔进来…").waitFor();
    const durations = await page.evaluate(() => ({
      button: getComputedStyle(document.querySelector(".zorv-capture-commit")!).transitionDuration,
      scope: getComputedStyle(document.querySelector(".sunny")!).transitionDuration,
    }));
    await context.close();
    expect(durations).toEqual({ button: "1e-05s", scope: "1e-05s" });
  });
});
