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
import { recordFigures } from "./figures.mjs";
import { startCaptureRoad, until } from "../tests/desktop/capture-road.support";
import { mapState } from "../tests/desktop/shell-harness";

/** Characters of `sent` missing from `got` (longest common subsequence). */
function lost(sent: string, got: string): number {
  const row = new Array(got.length + 1).fill(0);
  for (const a of sent) {
    let diagonal = 0;
    for (let j = 1; j <= got.length; j++) {
      const above = row[j];
      row[j] = a === got[j - 1] ? diagonal + 1 : Math.max(row[j], row[j - 1]);
      diagonal = above;
    }
  }
  return sent.length - row[got.length];
}

const run = promisify(execFile);
const SAMPLES = Number(process.env.CAPTURE_BENCH_SAMPLES ?? 15);
const LINE_RUNS = Number(process.env.CAPTURE_BENCH_LINE_RUNS ?? 10);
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
  recordFigures("capture-hotkey", "bash bench/capture.sh", [
    { measure: `hotkey → the Capture field takes keys, ${sorted.length} presses`, value: `median ${ms(percentile(sorted, 50))} ms, p95 ${ms(percentile(sorted, 95))} ms` },
  ]);
}, 600_000);

// A 10-character line typed at once, 30 ms and 60 ms after the hotkey (xdotool type, 12 ms between
// keys), then Enter. Lost: characters of the line the service does not hold. First key: the
// page's clock at its first input after the show, against the moment the hotkey press was sent.
it("10-character line typed right after the hotkey", async () => {
  const road = await startCaptureRoad({ keyPeer: true });
  const env = road.desktop.env;
  const rows: string[] = [];
  const lostByWait: number[] = [];
  try {
    await road.shell.eval("capture", `
      window.__firstKeyAt = null;
      let armed = false;
      await window.__ZORV_BRIDGE__.listen("zorv:capture-shown", () => { armed = true; window.__firstKeyAt = null; });
      document.addEventListener("input", () => { if (armed) { armed = false; window.__firstKeyAt = performance.timeOrigin + performance.now(); } }, true);`);
    for (const wait of [0, 30, 60]) {
      const losses: number[] = [];
      const firstKey: number[] = [];
      for (let i = 0; i < LINE_RUNS; i++) {
        const line = `w${wait % 10}${i % 10}${Date.now().toString(36).slice(-7)}`.slice(0, 10);
        await road.other.focus();
        const pressedAt = performance.timeOrigin + performance.now();
        await run("xdotool", ["key", "super+shift+space"], { env });
        if (wait) await new Promise((r) => setTimeout(r, wait));
        await run("xdotool", ["type", "--delay", "12", line], { env });
        await run("xdotool", ["key", "Return"], { env });
        await until("focus back on the other client", async () => (await road.desktop.activeWindow()) === road.other.window, 20_000);
        await until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable");
        const keyAt = await road.shell.eval<number | null>("capture", `return window.__firstKeyAt;`);
        if (keyAt) firstKey.push(keyAt - pressedAt);
        const [fragment] = await until("the line in the service", async () => {
          const found = await road.fragmentsWith((c) => c.includes(line.slice(-7)));
          return found.length ? found : undefined;
        }, 20_000).catch(() => [{ content: "" }]);
        losses.push(lost(line, fragment.content));
      }
      lostByWait.push(losses.reduce((x, y) => x + y, 0));
      const sorted = [...firstKey].sort((a, b) => a - b);
      rows.push(
        `typed ${wait} ms after the hotkey: characters lost per run [${losses.join(", ")}] (n=${losses.length}); ` +
          `hotkey → first accepted key median ${percentile(sorted, 50).toFixed(0)} ms, max ${sorted[sorted.length - 1].toFixed(0)} ms`,
      );
    }
    rows.push(`characters that reached the other client: ${JSON.stringify(road.other.typed())}`);
  } finally {
    await road.stop();
  }
  for (const row of rows) console.log(`10-char line ${row}`);
  recordFigures("capture-typed", "bash bench/capture.sh", [
    {
      measure: `characters lost of a line typed 0 / 30 / 60 ms after the hotkey, ${LINE_RUNS} runs each`,
      value: lostByWait.join(" / "),
      goal: "none",
      met: lostByWait.every((n) => n === 0),
    },
  ]);
}, 900_000);
