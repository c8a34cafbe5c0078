// Hotkey press → the Capture page's field focused and ready to type, on the real shell under Xvfb.
//
// After the hotkey, single "q" presses follow one after another, each its own xdotool run (which
// waits until the X server has taken the press), with the time each one was taken. Presses that
// come before the field is focused and selected are lost: they reach the other client or the page
// body, or they are selected and replaced. After Enter the service holds what was kept, a run of
// the last presses, so the first kept press tells when the field took keys.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { it } from "vitest";
import { startCaptureRoad, until } from "../tests/desktop/capture-road.support";

const run = promisify(execFile);
const SAMPLES = Number(process.env.CAPTURE_BENCH_SAMPLES ?? 15);
const PRESS_FOR_MS = 1_200;

function percentile(sorted: number[], p: number): number {
  const i = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, i)];
}

it("hotkey to field focused", async () => {
  const road = await startCaptureRoad();
  const env = road.desktop.env;
  const figures: number[] = [];
  try {
    for (let i = 0; i < SAMPLES; i++) {
      await road.other.focus();
      await run("xdotool", ["key", "super+shift+space"], { env });
      const pressed = performance.now();
      const taken: number[] = [];
      while (performance.now() - pressed < PRESS_FOR_MS) {
        await run("xdotool", ["key", "q"], { env });
        taken.push(performance.now() - pressed);
      }
      const tag = ` s${i}-${Date.now()}`;
      await road.xdotool("type", "--delay", "10", tag);
      await road.xdotool("key", "Return");
      const [fragment] = await until("the sample in the service", async () => {
        const found = await road.fragmentsWith((c) => c.endsWith(tag));
        return found.length ? found : undefined;
      }, 20_000);
      const kept = fragment.content.length - tag.length;
      if (kept <= 0) throw new Error(`sample ${i}: no press was kept within ${PRESS_FOR_MS} ms`);
      figures.push(taken[taken.length - kept]);
      await until("focus back on the other client", async () => (await road.desktop.activeWindow()) === road.other.window, 15_000);
    }
  } finally {
    await road.stop();
  }
  const sorted = [...figures].sort((a, b) => a - b);
  const ms = (v: number) => v.toFixed(0);
  console.log(
    `hotkey → Capture field focused: median ${ms(percentile(sorted, 50))} ms, p95 ${ms(percentile(sorted, 95))} ms ` +
      `(n=${sorted.length}, min ${ms(sorted[0])}, max ${ms(sorted[sorted.length - 1])}; first press after the hotkey that stays in the field)`,
  );
}, 600_000);
