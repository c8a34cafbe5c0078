// Desktop shell figures on the real binary under Xvfb + openbox:
//  - hotkey press to the Capture window mapped and focused (the window manager's active window
//    becomes the Capture window), watched through `xprop -spy` so no polling interval is added;
//  - idle memory of the whole application, PSS summed over the shell and every process it
//    started (web and network processes), for the shipped setup and two alternatives;
//  - start to the Main page's first contentful paint.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { it } from "vitest";
import { recordFigures, type Figure } from "../figures.mjs";
import {
  descendants, makeHome, mapState, sleep, startDesktop, startPeer, startShell, until, watchActiveWindow, type Desktop,
} from "../../tests/desktop/shell-harness";

const PRESSES = Number(process.env.SHELL_BENCH_PRESSES ?? 60);
const STARTS = Number(process.env.SHELL_BENCH_STARTS ?? 5);

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1))];
}

function pssKiB(pid: number): number {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

async function idleMemory(desktop: Desktop, env: Record<string, string>) {
  const home = makeHome();
  const started = Date.now();
  const shell = await startShell(desktop, home, env);
  try {
    const paint = await until("first contentful paint", () =>
      shell.eval<number | null>("main", `
        const entry = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
        return entry ? performance.timeOrigin + entry.startTime : null;`).then((v) => v ?? undefined));
    await sleep(8000);
    const parts = descendants(shell.pid).map((pid) => ({ name: processName(pid), kib: pssKiB(pid) }));
    return { firstPaintMs: paint - started, totalMiB: parts.reduce((s, p) => s + p.kib, 0) / 1024, parts };
  } finally {
    await shell.stop();
  }
}

async function pressLatency(desktop: Desktop): Promise<number[]> {
  const home = makeHome();
  const peer = await startPeer(desktop, "bench-peer");
  const shell = await startShell(desktop, home);
  const { capture } = await shell.windows();
  const { changes, stop: stopSpy } = watchActiveWindow(desktop);
  const figures: number[] = [];
  try {
    // Let the Main page's own hotkey registration pass before measuring.
    await sleep(8000);
    for (let i = 0; i < PRESSES; i++) {
      await desktop.x("xdotool", "windowactivate", "--sync", String(peer.window));
      await until("the peer in front", async () => changes.at(-1)?.window === peer.window);
      const from = changes.length;
      const pressed = performance.now();
      const key = spawn("xdotool", ["key", "super+shift+space"], { env: desktop.env });
      const keyDone = new Promise((r) => key.once("exit", r));
      const shown = await until("Capture active", () => changes.slice(from).find((c) => c.window === capture));
      await keyDone;
      if ((await mapState(desktop, capture)) !== "IsViewable") throw new Error("Capture active but not mapped");
      figures.push(shown.at - pressed);
      await desktop.x("xdotool", "key", "super+shift+space");
      await until("Capture hidden", async () => changes.at(-1)?.window === peer.window);
      await sleep(150);
    }
  } finally {
    stopSpy();
    await shell.stop();
    await peer.stop();
  }
  return figures;
}

it("shell figures", async () => {
  const desktop = await startDesktop();
  try {
    const presses = await pressLatency(desktop);
    console.log(
      `[shell] hotkey → Capture mapped and focused: median ${percentile(presses, 50).toFixed(1)} ms, p95 ${percentile(presses, 95).toFixed(1)} ms ` +
        `(n=${presses.length}, min ${Math.min(...presses).toFixed(1)}, max ${Math.max(...presses).toFixed(1)}; includes starting xdotool)`,
    );

    const shipped = [];
    for (let i = 0; i < STARTS; i++) shipped.push(await idleMemory(desktop, {}));
    const paints = shipped.map((s) => s.firstPaintMs);
    console.log(`[shell] start → Main first contentful paint: median ${percentile(paints, 50).toFixed(0)} ms (n=${paints.length}, min ${Math.min(...paints).toFixed(0)}, max ${Math.max(...paints).toFixed(0)})`);
    const figures: Figure[] = [
      { measure: "hotkey press → Capture window mapped and focused", value: `median ${percentile(presses, 50).toFixed(0)} ms, p95 ${percentile(presses, 95).toFixed(0)} ms (${presses.length} presses)` },
      { measure: "shell start → Main page first contentful paint", value: `median ${(percentile(paints, 50) / 1000).toFixed(2)} s (${paints.length} starts)` },
    ];
    const describe = (label: string, runs: Awaited<ReturnType<typeof idleMemory>>[], headline = false) => {
      const totals = runs.map((r) => r.totalMiB);
      const byName = new Map<string, number>();
      for (const p of runs[0].parts) byName.set(p.name, (byName.get(p.name) ?? 0) + p.kib / 1024);
      const parts = [...byName].map(([n, m]) => `${n} ${m.toFixed(0)}`).join(", ");
      console.log(`[shell] idle PSS, ${label}: median ${percentile(totals, 50).toFixed(0)} MiB (n=${runs.length}; ${parts})`);
      figures.push({ measure: `idle PSS of the shell's tree, ${label}`, value: `median ${percentile(totals, 50).toFixed(0)} MiB (${parts})`, headline });
    };
    describe("shipped (one web process per view, acceleration chosen for this machine)", shipped, true);
    describe("one shared web process", [await idleMemory(desktop, { ZORV_SHARED_WEB_PROCESS: "1" })]);
    describe("one web process per view, software GL forced on", [await idleMemory(desktop, { ZORV_GPU: "on-demand" })]);
    recordFigures("shell", "bash bench/shell.sh", figures);
  } finally {
    await desktop.stop();
  }
});
