// Hotkey press → the Capture page's field focused and ready to type, on the real shell under Xvfb.
//
// One xdotool run presses the hotkey and at once types a long run of "q" at a steady pace. Keys
// that arrive before the field has the focus are lost (they go to the other client or to the page
// body); the rest land in the field. After Enter the service holds what was kept, so the number of
// lost keys times the pace is the time from the press to a field that takes keys.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { it } from "vitest";
import { startCaptureRoad, until } from "../tests/desktop/capture-road.support";

const run = promisify(execFile);
const SAMPLES = Number(process.env.CAPTURE_BENCH_SAMPLES ?? 15);
const KEYS = 300;
const PACE_MS = 4;

function percentile(sorted: number[], p: number): number {
  const i = Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1);
  return sorted[Math.max(0, i)];
}

it("hotkey to field focused", async () => {
  const road = await startCaptureRoad();
  const figures: number[] = [];
  try {
    for (let i = 0; i < SAMPLES; i++) {
      await road.other.focus();
      const tag = ` s${i}-${Date.now()}`;
      const started = performance.now();
      await run("xdotool", ["key", "super+shift+space", "type", "--delay", String(PACE_MS), "q".repeat(KEYS)], { env: road.x.env });
      const pace = (performance.now() - started) / KEYS;
      await road.x.xdotool("type", "--delay", "10", tag);
      await road.x.xdotool("key", "Return");
      const [fragment] = await until("the sample in the service", async () => {
        const found = await road.fragmentsWith((c) => c.endsWith(tag));
        return found.length ? found : undefined;
      }, 20_000, 100);
      const kept = fragment.content.length - tag.length;
      if (kept <= 0 || kept >= KEYS) throw new Error(`sample ${i} kept ${kept} of ${KEYS} keys; the pace does not bracket the focus`);
      figures.push((KEYS - kept) * pace);
      await until("focus back on the other client", async () => (await road.x.activeWindow()) === road.other.window, 15_000);
    }
  } finally {
    await road.stop();
  }
  const sorted = [...figures].sort((a, b) => a - b);
  console.log(
    `hotkey → Capture field focused: median ${percentile(sorted, 50).toFixed(0)} ms, p95 ${percentile(sorted, 95).toFixed(0)} ms ` +
      `(n=${sorted.length}, min ${sorted[0].toFixed(0)}, max ${sorted[sorted.length - 1].toFixed(0)}; includes the page's 80 ms focus delay)`,
  );
}, 600_000);
