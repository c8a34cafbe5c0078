// A hundred thoughts in a row through the real shell under Xvfb with the real local service: the
// hotkey from another X client, the line typed at once by xdotool, Enter, and the next one. Every
// line reaches the service exactly once with every character it was typed with, and no key ends
// up in the other client. (The long soak with its memory figures is bench/capture-soak.sh.)
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";
import { mapState, sleep } from "./shell-harness";
import { artifactsDir } from "../support/paths";

const CAPTURES = Number(process.env.ZORV_SOAK_CAPTURES ?? 100);
// Which presses come while the line before is still flying off (the window up, the keyboard already
// back with the other client): "none", "alternate" (every other one, the default) or "all".
const DURING_HANDOFF = process.env.ZORV_SOAK_DURING_HANDOFF ?? "alternate";
// Letters of both cases, digits, spaces and the punctuation of the keymap's shifted and plain keys.
const ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -.,;/=!?@#%&*()_+:";

let road: CaptureRoad;

beforeAll(async () => {
  road = await startCaptureRoad({ keyPeer: true });
}, 150_000);

afterAll(async () => {
  if (road) keepNativeLog();
  await road?.stop();
});

/** The shell's log of the run (kept after a failure too), for what it says about key holds and focus. */
function keepNativeLog(): void {
  mkdirSync(artifactsDir, { recursive: true });
  writeFileSync(path.join(artifactsDir, `capture-soak-native-${process.pid}.log`), road.shell.log().join("\n") + "\n");
}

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

    const pressDuringHandOff = (i: number) => DURING_HANDOFF === "all" || (DURING_HANDOFF === "alternate" && i % 2 === 1);
    let pressedWhileShown = 0;

    await road.other.focus();
    for (const [i, line] of lines.entries()) {
      const next = i + 1 < lines.length && pressDuringHandOff(i + 1);
      // No wait between the hotkey and the first key: the shell holds the keyboard for the field.
      await road.xdotool("key", "super+shift+space");
      await road.xdotool("type", "--delay", "8", line);
      await road.xdotool("key", "Return");
      await until(`the focus back on the other client after ${JSON.stringify(line)}`, async () => (await road.desktop.activeWindow()) === road.other.window);
      if (next) {
        // The next press comes at once, most often while this line still flies off ("another one").
        if ((await mapState(road.desktop, road.capture)) === "IsViewable") pressedWhileShown++;
        continue;
      }
      // The next press comes once the line has flown off and the window is hidden.
      await until(`the Capture window to hide after ${JSON.stringify(line)}`, async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
    }
    console.log(`capture soak: ${pressedWhileShown} presses came while the window was still up`);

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
