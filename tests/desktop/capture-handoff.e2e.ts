// What happens at Enter, on the real shell under Xvfb and openbox with the real local service: the
// keyboard goes back to the other X client at once while the line flies off in a window that no
// longer takes keys, and a Main window lying behind the other client stays where it was.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { artifactsDir } from "../support/paths";
import { startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";
import { mapState, windowPosition } from "./shell-harness";

let road: CaptureRoad;

beforeAll(async () => {
  road = await startCaptureRoad({ keyPeer: true });
}, 150_000);

afterAll(async () => {
  await road?.stop();
});

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Every key press a page of the shell handles from now on, as the page saw it. */
async function recordKeys(page: "main" | "capture") {
  await road.shell.eval(page, `
    window.__keysSeen = [];
    if (!window.__keysRecorder) {
      window.__keysRecorder = (e) => { if (e.isTrusted) window.__keysSeen.push(e.key); };
      window.addEventListener("keydown", window.__keysRecorder, true);
    }`);
}
const keysSeen = (page: "main" | "capture") => road.shell.eval<string[]>(page, "return window.__keysSeen;");
const fieldValue = () => road.shell.eval<string>("capture", `return document.querySelector("input").value;`);

/** Letters and digits in every keymap xdotool meets, so none needs a remapped key code. */
function randomKeys(count: number): string {
  const alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  return Array.from({ length: count }, () => alphabet[Math.floor(Math.random() * alphabet.length)]).join("");
}

async function openFieldFromOtherClient() {
  await road.showCapture();
  await until("the Capture field to have the keyboard", () =>
    road.shell.eval<boolean>("capture", `return document.hasFocus() && document.activeElement === document.querySelector("input");`),
  );
}

async function typeLine(line: string) {
  await road.xdotool("type", "--delay", "12", line);
  await until("the line in the field", async () => (await fieldValue()) === line);
}

async function capturedOnce(line: string) {
  await until("the line in the service", async () => (await road.fragmentsWith((c) => c === line)).length > 0, 60_000);
  await pause(1_500);
  expect(await road.fragmentsWith((c) => c === line)).toHaveLength(1);
}

describe("the hand-off at Enter", () => {
  it("gives the keyboard back at once: 20 keys typed right after Enter all reach the other client, none the shell", async () => {
    const stamp = Date.now().toString(36).slice(-5);
    for (let round = 0; round < 3; round++) {
      const line = `handoff ${round} ${stamp} line`;
      const after = randomKeys(20);
      const before = road.other.typed();
      await openFieldFromOtherClient();
      await typeLine(line);
      await recordKeys("capture");
      await recordKeys("main");

      // One xdotool run: the first key follows Enter by its usual 12 ms.
      await road.xdotool("key", "--delay", "12", "Return", ...after.split(""));

      await until("the 20 keys in the other client", () => road.other.typed().length >= before.length + after.length, 20_000).catch((timedOut: Error) => {
        throw new Error(`${timedOut.message}; it received ${JSON.stringify(road.other.typed().slice(before.length))} of ${JSON.stringify(after)}`);
      });
      expect(road.other.typed().slice(before.length)).toBe(after);
      expect(await road.desktop.activeWindow()).toBe(road.other.window);
      await until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
      expect(await keysSeen("capture")).toEqual(["Enter"]);
      expect(await keysSeen("main")).toEqual([]);
      expect(await fieldValue()).toBe("");
      await capturedOnce(line);
    }
  }, 120_000);

  it("finishes the motion in a window that no longer takes the keyboard, and the hotkey still opens the next line", async () => {
    const stamp = Date.now().toString(36).slice(-5);
    const first = `motion first ${stamp}`;
    const second = `motion second ${stamp}`;
    await openFieldFromOtherClient();
    await typeLine(first);
    await road.xdotool("key", "Return");
    await until("focus back on the other client", async () => (await road.desktop.activeWindow()) === road.other.window, 5_000);
    // The Capture window is still up, showing the line flying off, but the window manager may
    // not give it the keyboard: clicking it leaves the focus where it is.
    expect(await mapState(road.desktop, road.capture)).toBe("IsViewable");
    expect(await road.shell.eval<number>("capture", `return document.querySelectorAll('[data-testid="capture-handoff"]').length;`)).toBe(1);
    expect(await road.desktop.x("xprop", "-id", String(road.capture), "WM_HINTS")).toMatch(/accepts input or input focus: False/);
    mkdirSync(artifactsDir, { recursive: true });
    await road.desktop.x("import", "-window", "root", path.join(artifactsDir, "capture-handoff-motion.png"));

    // The hotkey during the motion: the same window takes the keyboard again with an empty field.
    await road.xdotool("key", "super+shift+space");
    await until("the Capture window to take the keyboard again", async () => (await road.desktop.activeWindow()) === road.capture, 5_000);
    await road.xdotool("type", "--delay", "12", second);
    await until("the second line in the field", async () => (await fieldValue()) === second);
    await road.xdotool("key", "Return");
    await until("focus back on the other client", async () => (await road.desktop.activeWindow()) === road.other.window);
    await until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
    await capturedOnce(first);
    await capturedOnce(second);

    // The next show takes the keyboard as before.
    await openFieldFromOtherClient();
    expect(await road.desktop.x("xprop", "-id", String(road.capture), "WM_HINTS")).toMatch(/accepts input or input focus: True/);
    await road.xdotool("key", "Escape");
    await until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
  }, 120_000);

  it("leaves a Main window that lies behind the other client where it is, shown and unmoved", async () => {
    const { main } = await road.shell.windows();
    await road.other.focus();
    expect(await mapState(road.desktop, main)).toBe("IsViewable");
    const stacking = async () => {
      const out = await road.desktop.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING");
      return [...out.matchAll(/0x[0-9a-f]+/g)].map((m) => Number(m[0]));
    };
    const order = await stacking();
    expect(order.indexOf(main)).toBeLessThan(order.indexOf(road.other.window)); // buried
    const where = await windowPosition(road.desktop, main);
    const logFrom = road.shell.log().length;

    const line = `buried main ${Date.now().toString(36)}`;
    await road.captureFromOtherClient(line);

    expect(await mapState(road.desktop, main)).toBe("IsViewable");
    expect(await windowPosition(road.desktop, main)).toEqual(where);
    const after = await stacking();
    expect(after.indexOf(main)).toBeLessThan(after.indexOf(road.other.window));
    expect(await road.desktop.activeWindow()).toBe(road.other.window);
    const lines = road.shell.log().slice(logFrom);
    expect(lines).toContain("capture show: buried main left alone");
    expect(lines).toContain("capture show (main_hidden=false, temp_hide=false)");
    expect(lines.filter((l) => l.startsWith("guard:"))).toEqual([]);
    await capturedOnce(line);
  }, 120_000);
});
