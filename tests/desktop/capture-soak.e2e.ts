// A hundred thoughts in a row through the real shell under Xvfb with the real local service: the
// hotkey from another X client, the line typed at once by xdotool, Enter, and the next one. Every
// line reaches the service exactly once with every character it was typed with, and no key ends
// up in the other client. (The long soak with its memory figures is bench/capture-soak.sh.)
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";
import { mapState, sleep } from "./shell-harness";

const CAPTURES = 100;
// Letters of both cases, digits, spaces and the punctuation of the keymap's shifted and plain keys.
const ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.,;/=!?@#%&*()_+:";

let road: CaptureRoad;

beforeAll(async () => {
  road = await startCaptureRoad({ keyPeer: true });
}, 150_000);

afterAll(async () => {
  await road?.stop();
});

/** Line `i` of the run: its number, then a stretch of the alphabet that differs from line to line. */
function lineOf(i: number, stamp: string): string {
  const start = (i * 7) % ALPHABET.length;
  const body = (ALPHABET + ALPHABET).slice(start, start + 12 + (i % 9)).trim();
  return `s${String(i).padStart(3, "0")} ${body} ${stamp}`;
}

describe("a hundred captures in a row", () => {
  it("delivers every line once, whole, and gives every key to the Capture field", async () => {
    const stamp = `k${Date.now().toString(36).slice(-5)}`;
    const lines = Array.from({ length: CAPTURES }, (_, i) => lineOf(i, stamp));
    expect(new Set(lines).size).toBe(CAPTURES);

    await road.other.focus();
    for (const line of lines) {
      // No wait between the hotkey and the first key: the shell holds the keyboard for the field.
      await road.xdotool("key", "super+shift+space");
      await road.xdotool("type", "--delay", "8", line);
      await road.xdotool("key", "Return");
      await until(`the focus back on the other client after ${JSON.stringify(line)}`, async () => (await road.desktop.activeWindow()) === road.other.window);
      // The next press comes once the line has flown off and the window is hidden.
      await until(`the Capture window to hide after ${JSON.stringify(line)}`, async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
    }

    const arrived = async () => (await road.fragmentsWith((c) => c.endsWith(` ${stamp}`))).map((f) => f.content);
    await until("every line in the service", async () => (await arrived()).length >= CAPTURES, 60_000).catch(async (timedOut: Error) => {
      const have = await arrived();
      throw new Error(`${timedOut.message}; ${have.length} arrived, missing ${JSON.stringify(lines.filter((l) => !have.includes(l)))}; arrived but not typed ${JSON.stringify(have.filter((c) => !lines.includes(c)))}; the other client got ${JSON.stringify(road.other.typed())}`);
    });
    // A line sent twice would show up a moment after the rest.
    await sleep(1_500);
    const contents = await arrived();
    const twice = contents.filter((c, i) => contents.indexOf(c) !== i);
    expect(twice, "lines delivered more than once").toEqual([]);
    expect([...contents].sort()).toEqual([...lines].sort());
    expect(road.other.typed(), "keys that reached the other client").toBe("");
  }, 240_000);
});
