// The Capture page as the browser draws it, served by the real local service, at a fixed time of
// day: its palettes, the card's measures and the order of its parts, and day, dusk and night
// pictures compared with the references in tests/references/ (copies in test-artifacts/).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import path from "node:path";
import type { Browser } from "playwright-core";
import { launchChromium } from "../support/chromium";
import { artifactsDir } from "../support/paths";
import { expectMatchesReference } from "../support/references";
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
    // The caret blinks; the picture is of the card, not of the caret's moment.
    await page.addStyleTag({ content: ".zorv-capture-field { caret-color: transparent !important; }" });
    const picture = await page.screenshot({ path: path.join(artifactsDir, `capture-${name}.png`), animations: "disabled" });
    await page.close();
    expectMatchesReference(picture, `capture-${name}`);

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

  it.each([
    [600, 520],
    [480, 440],
  ])("lays the card out at its measures in a %i px wide window: sizes, colours and the order of its parts", async (width, cardWidth) => {
    const page = await browser.newPage({ viewport: { width, height: 240 } });
    await page.clock.setFixedTime(new Date(2026, 11, 15, 10, 0));
    await page.goto(`${service.url}/index.html?capture=1`);
    await page.getByPlaceholder("想到什么，一句话扔进来…").waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(400); // entrance animation
    const facts = await page.evaluate(() => {
      const el = (sel: string) => document.querySelector(sel)!;
      const box = (sel: string) => {
        const r = el(sel).getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
      };
      const css = (sel: string) => getComputedStyle(el(sel));
      const sheet = css(".zorv-capture-sheet");
      const back = css(".zorv-capture-back");
      const pill = css(".zorv-capture-pill");
      const bottom = css(".zorv-capture-bottom");
      const commit = css(".zorv-capture-commit");
      const field = css(".zorv-capture-field");
      // The back sheet's own box, before its transform: offsetWidth/Height and offsetLeft/Top.
      const backEl = el(".zorv-capture-back") as HTMLElement;
      const sheetEl = el(".zorv-capture-sheet") as HTMLElement;
      return {
        card: box(".zorv-capture-card"),
        sheet: {
          ...box(".zorv-capture-sheet"),
          radius: sheet.borderRadius, padding: sheet.padding, border: sheet.borderTopWidth, edge: sheet.borderTopColor,
          panel: sheet.backgroundColor, shadow: sheet.boxShadow !== "none",
        },
        back: {
          width: backEl.offsetWidth, height: backEl.offsetHeight, sameSpot: backEl.offsetLeft === sheetEl.offsetLeft && backEl.offsetTop === sheetEl.offsetTop,
          transform: back.transform, radius: back.borderRadius, opacity: back.opacity, pointer: back.pointerEvents,
          clip: back.clipPath, panel: back.backgroundColor, border: back.borderTopWidth,
        },
        sheetSize: { width: sheetEl.offsetWidth, height: sheetEl.offsetHeight },
        top: box(".zorv-capture-top"),
        title: { ...box(".zorv-capture-title"), size: css(".zorv-capture-title").fontSize, weight: css(".zorv-capture-title").fontWeight, text: el(".zorv-capture-title").textContent },
        drag: { ...box(".zorv-capture-pill:not(.zorv-capture-accel)"), text: el(".zorv-capture-pill:not(.zorv-capture-accel)").textContent },
        pill: { size: pill.fontSize, border: pill.borderTopWidth, line: pill.borderTopColor, ink: pill.color },
        accel: box(".zorv-capture-accel"),
        field: { ...box(".zorv-capture-field"), size: field.fontSize, weight: field.fontWeight, background: field.backgroundColor, outline: field.outlineStyle },
        bottom: { ...box(".zorv-capture-bottom"), rule: bottom.borderTopWidth, line: bottom.borderTopColor, padding: bottom.paddingTop },
        hint: { ...box(".zorv-capture-hint"), size: css(".zorv-capture-hint").fontSize, weight: css(".zorv-capture-hint").fontWeight, ink: css(".zorv-capture-hint").color },
        commit: { ...box(".zorv-capture-commit"), size: commit.fontSize, weight: commit.fontWeight, seal: commit.backgroundColor, ink: commit.color, text: el(".zorv-capture-commit").textContent },
      };
    });
    await page.close();

    const { card, sheet, back, top, title, drag, pill, accel, field, bottom, hint, commit } = facts;
    // The card: full width less 20 px on each side, at most 520 px, in the middle of the window.
    expect(card.width).toBe(cardWidth);
    expect(card.left).toBe((width - cardWidth) / 2);
    expect(Math.abs(card.top + card.height / 2 - 120)).toBeLessThanOrEqual(1);
    expect(sheet).toMatchObject({
      left: card.left, width: cardWidth, radius: "22px", padding: "16px 24px", border: "1px",
      panel: "rgb(253, 251, 244)", edge: "rgb(228, 220, 201)", shadow: true,
    });
    // The back sheet: the front sheet's size, 8 px right and 8 px up, turned 1.4° clockwise, its
    // bottom-left corner cut 18 px along both edges.
    const turn = (1.4 * Math.PI) / 180;
    const matrix = /^matrix\(([^)]+)\)$/.exec(back.transform)?.[1].split(",").map(Number) ?? [];
    expect(matrix).toHaveLength(6);
    [Math.cos(turn), Math.sin(turn), -Math.sin(turn), Math.cos(turn), 8, -8].forEach((v, i) => expect(matrix[i]).toBeCloseTo(v, 4));
    expect(back).toMatchObject({
      width: facts.sheetSize.width, height: facts.sheetSize.height, sameSpot: true, radius: "22px", opacity: "0.6", pointer: "none",
      clip: "polygon(0px 0px, 100% 0px, 100% 100%, 18px 100%, 0px calc(100% - 18px))", panel: "rgb(253, 251, 244)", border: "1px",
    });
    // The top row: 扔给我, 按住拖动, then the accelerator at the right end of the sheet's content.
    expect(title).toMatchObject({ text: "扔给我", size: "13px", weight: "600" });
    expect(drag.text).toBe("按住拖动");
    expect(title.right).toBeLessThan(drag.left);
    expect(drag.right).toBeLessThan(accel.left);
    expect(accel.right).toBeCloseTo(sheet.right - 1 - 24, 0);
    expect(title.left).toBeCloseTo(sheet.left + 1 + 24, 0);
    expect(pill).toEqual({ size: "10px", border: "1px", line: "rgb(181, 171, 147)", ink: "rgb(85, 80, 74)" });
    expect(top.top).toBeCloseTo(sheet.top + 1 + 16, 0);
    // The field 8 px below the top row, the bottom row 10 px below the field behind a 1 px rule.
    expect(field.top - top.bottom).toBeCloseTo(8, 0);
    expect(field).toMatchObject({ size: "18px", weight: "300", background: "rgba(0, 0, 0, 0)", outline: "none" });
    expect(field.width).toBeCloseTo(cardWidth - 2 - 48, 0);
    expect(bottom.top - field.bottom).toBeCloseTo(10, 0);
    expect(bottom).toMatchObject({ rule: "1px", line: "rgb(218, 210, 192)", padding: "10px" });
    expect(sheet.bottom - bottom.bottom).toBeCloseTo(1 + 16, 0);
    // The hint on the left, 记下 on the right.
    expect(hint).toMatchObject({ size: "11px", weight: "300", ink: "rgb(107, 101, 85)" });
    expect(hint.left).toBeCloseTo(field.left, 0);
    expect(commit).toMatchObject({ text: "记下", size: "12.5px", weight: "500", seal: "rgb(166, 61, 47)", ink: "rgb(253, 251, 244)" });
    expect(commit.right).toBeCloseTo(field.right, 0);
    expect(hint.right).toBeLessThan(commit.left);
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
