// Thoughts typed the moment the hotkey is pressed, and thoughts in a row: on the real shell under
// Xvfb with the real local service, keystrokes from xdotool, and another X client (xev) that
// records every key it receives.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";
import { mapState } from "./shell-harness";

let road: CaptureRoad;

beforeAll(async () => {
  road = await startCaptureRoad({ keyPeer: true });
}, 150_000);

afterAll(async () => {
  await road?.stop();
});

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const hotkey = () => road.xdotool("key", "super+shift+space");
const typeLine = (line: string) => road.xdotool("type", "--delay", "12", line);
const enter = () => road.xdotool("key", "Return");

async function backOnOtherClient() {
  await until("focus back on the other client", async () => (await road.desktop.activeWindow()) === road.other.window, 20_000);
  await until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
}

/** Every fragment that carries `tag` is one of `lines`, each exactly once. */
async function expectDeliveredOnce(lines: string[], tag: string) {
  const tagged = async () => (await road.fragmentsWith((c) => c.includes(tag))).map((f) => f.content);
  await until("every line in the service", async () => (await tagged()).length >= lines.length, 60_000).catch(async (timedOut: Error) => {
    const arrived = await tagged();
    throw new Error(`${timedOut.message}; missing ${JSON.stringify(lines.filter((l) => !arrived.includes(l)))}`);
  });
  await pause(1_500);
  expect((await tagged()).sort()).toEqual([...lines].sort());
}

describe("capture flow", () => {
  it("keeps every key typed right after the hotkey, in order", async () => {
    const tag = Date.now().toString(36).slice(-5);
    const lines: string[] = [];
    for (const [i, wait] of [0, 0, 0, 30, 60].entries()) {
      const line = `q${i}${tag}xyz`;
      lines.push(line);
      await road.other.focus();
      await hotkey();
      if (wait) await pause(wait);
      await typeLine(line);
      await enter();
      await backOnOtherClient();
    }
    await expectDeliveredOnce(lines, tag);
    expect(road.other.typed()).toBe("");
  });

  // A busy web process takes keys one at a time, so the Enter and the press behind it reach the
  // page in whatever order the shell lets them: the press must count after the Enter.
  it("an Enter still on its way to a busy page comes before the press that follows it", async () => {
    const stamp = Date.now().toString(36).slice(-5);
    const lines: string[] = [];
    for (let round = 0; round < 3; round++) {
      const first = `busy ${round} ${stamp} first`;
      const second = `busy ${round} ${stamp} second`;
      lines.push(first, second);
      await road.other.focus();
      await road.showCapture();
      await typeLine(first);
      await road.shell.eval("capture", "setTimeout(() => { const end = Date.now() + 900; while (Date.now() < end); }, 0)");
      await enter();
      await pause(50);
      await hotkey();
      await typeLine(second);
      await enter();
      await backOnOtherClient();
    }
    await expectDeliveredOnce(lines, stamp);
    expect(road.other.typed()).toBe("");
  }, 120_000);

  it("keeps no undo steps of the lines it sent", async () => {
    const stamp = Date.now().toString(36).slice(-5);
    const canUndo = () => road.shell.eval<boolean>("capture", "return document.queryCommandEnabled('undo')");
    await road.other.focus();
    for (const line of [`undo one ${stamp}`, `undo two ${stamp}`]) {
      await hotkey();
      await typeLine(line);
      await until("the line being typed to be undoable", canUndo); // the engine does keep steps
      await enter();
      await backOnOtherClient();
    }
    await until("the sent lines' undo steps to be gone", async () => !(await canUndo()));
    await expectDeliveredOnce([`undo one ${stamp}`, `undo two ${stamp}`], stamp);
  }, 120_000);

  it("a hotkey press during the hand-off opens the field for the next line (20 lines in a row)", async () => {
    const stamp = Date.now().toString(36).slice(-5);
    const lines = Array.from({ length: 20 }, (_, i) => `row ${String(i + 1).padStart(2, "0")} ${stamp} next thought`);
    await road.other.focus();
    for (const line of lines) {
      await hotkey();
      await typeLine(line);
      await enter();
      await pause(100 + Math.floor(Math.random() * 400));
    }
    await backOnOtherClient();
    await expectDeliveredOnce(lines, stamp);
    expect(road.other.typed()).toBe("");
  }, 180_000);
});
