// Which part of a capture leaves memory behind in the web process. Runs one kind of step
// SOAK_PARTS_N times on the real shell under Xvfb with the real service, and notes the web
// process's anonymous private memory every 50 steps, and its floor over 20 s of idle before and
// after. Steps (SOAK_PARTS_MODE):
//   capture      hotkey, type a line, Enter: the whole road, as the soak does
//   capture-paced the same, with 3 s after each capture for the Main page's work to end
//   nomain       the same, but the Capture page's "captured" message never leaves the page
//   escape-type  hotkey, type a line, Escape: no commit, no hand-off
//   escape-wait  hotkey, type a line as the capture does, wait as long as a hand-off, Escape
//   enter-empty  hotkey, type a line, delete it, wait, Enter on the empty field (a dismissal)
//   eval         a script of its own, different each time, run in each page (as every event the
//                shell delivers is)
//   eval-same    the same script each time
//   toggle       hotkey, Escape
//   type         the window stays up; type a line, select all, delete
//   type-setvalue the same, but the script empties the field, as the page does after a hand-off
//   type-bridge  the window stays up; type a line, delete it, and "captured" sent through the shell
//   bridge       the Capture page sends "captured" through the shell with its window hidden
//   bridge-shown the same with the Capture window shown
//   bridge-cycle hotkey, "captured" sent through the shell, Escape: a capture without typing or commit
// SOAK_PARTS_CSS adds a style sheet to the Capture page (e.g. to hide the flying line);
// SOAK_PARTS_SMAPS_DIR keeps the web process's smaps at the start and after idle, for diffing;
// SOAK_PARTS_MAIN_HIDDEN=1 unmaps the Main window before the steps (as when the user has closed it);
// SOAK_PARTS_HOLD_MS keeps the shell running that long at the end, to read its processes' memory.
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { it } from "vitest";
import { startCaptureRoad, until } from "../tests/desktop/capture-road.support";
import { mapState, sleep } from "../tests/desktop/shell-harness";
import { webKindsByProcess, webProcesses } from "./web-memory";

const run = promisify(execFile);
const N = Number(process.env.SOAK_PARTS_N ?? 300);
const MODE = process.env.SOAK_PARTS_MODE ?? "capture";
const CSS = process.env.SOAK_PARTS_CSS;
const SMAPS_DIR = process.env.SOAK_PARTS_SMAPS_DIR;
const MAIN_HIDDEN = process.env.SOAK_PARTS_MAIN_HIDDEN === "1";
const HOLD_MS = Number(process.env.SOAK_PARTS_HOLD_MS ?? 0);

/** Anonymous private memory of the web processes, MiB: where the engine's heaps live. */
function webAnon(root: number): number {
  return Object.values(webKindsByProcess(root).anon).reduce((a, b) => a + b, 0);
}

/**
 * The lowest web `anon` over 20 s of idle, read every second: a single reading lands anywhere in
 * the collector's cycle and moves by several MiB, the floor much less.
 */
async function idleFloor(root: number): Promise<number> {
  let floor = Infinity;
  for (let i = 0; i < 20; i++) {
    await sleep(1000);
    floor = Math.min(floor, webAnon(root));
  }
  return floor;
}

function keepSmaps(root: number, tag: string) {
  if (!SMAPS_DIR) return;
  for (const pid of webProcesses(root)) writeFileSync(join(SMAPS_DIR, `smaps-${MODE}-${tag}-${pid}.txt`), readFileSync(`/proc/${pid}/smaps`, "utf8"));
}

it("one part of a capture, many times", async () => {
  const road = await startCaptureRoad();
  const x = (...args: string[]) => run("xdotool", args, { env: road.desktop.env });
  const isShown = async () => (await mapState(road.desktop, road.capture)) === "IsViewable";
  const hidden = () => until("the Capture window to hide", async () => !(await isShown()), 20_000);
  const hotkey = async () => {
    await road.other.focus();
    await x("key", "super+shift+space");
  };
  const sendCaptured = (line: string) => road.shell.eval("capture", `window.__ZORV_BRIDGE__.emit("zorv:captured", ${JSON.stringify(line)});`);
  const steps: Record<string, (line: string) => Promise<void>> = {
    async capture(line) {
      await hotkey();
      await x("type", "--delay", "12", line);
      await x("key", "Return");
      await hidden();
    },
    async "capture-paced"(line) {
      await steps.capture(line);
      await sleep(3000);
    },
    async "escape-type"(line) {
      await hotkey();
      await x("type", "--delay", "4", line);
      await x("key", "Escape");
      await hidden();
    },
    async "escape-wait"(line) {
      await hotkey();
      await x("type", "--delay", "12", line);
      await sleep(700);
      await x("key", "Escape");
      await hidden();
    },
    async "enter-empty"(line) {
      await hotkey();
      await x("type", "--delay", "12", line);
      await x("key", "ctrl+a", "BackSpace");
      await sleep(700);
      await x("key", "Return");
      await hidden();
    },
    async eval(line) {
      await road.shell.eval("capture", `void ${JSON.stringify(line)};`);
      await road.shell.eval("main", `void ${JSON.stringify(line)};`);
      await sleep(300);
    },
    async "eval-same"() {
      await road.shell.eval("capture", `void 0;`);
      await road.shell.eval("main", `void 0;`);
      await sleep(300);
    },
    async toggle() {
      await hotkey();
      await until("the Capture window to show", isShown, 20_000);
      await sleep(150);
      await x("key", "Escape");
      await hidden();
    },
    async type(line) {
      await x("type", "--delay", "4", line);
      await x("key", "ctrl+a", "BackSpace");
    },
    async "type-setvalue"(line) {
      await x("type", "--delay", "4", line);
      await road.shell.eval("capture", `document.querySelector("input").value = "";`);
    },
    async "bridge-cycle"(line) {
      await hotkey();
      await until("the Capture window to show", isShown, 20_000);
      await sleep(300);
      await sendCaptured(line);
      await sleep(700);
      await x("key", "Escape");
      await hidden();
    },
    async "type-bridge"(line) {
      await steps.type(line);
      await sendCaptured(line);
    },
    async bridge(line) {
      await sendCaptured(line);
      await sleep(1000);
    },
  };
  steps.nomain = steps.capture;
  steps["bridge-shown"] = steps.bridge;
  const step = steps[MODE];
  if (!step) throw new Error(`unknown SOAK_PARTS_MODE ${MODE}`);

  const samples: string[] = [];
  try {
    for (let i = 0; i < 20; i++) await steps.capture(`warm-up ${i}`);
    await sleep(8000);
    if (MODE === "type" || MODE === "type-setvalue" || MODE === "type-bridge" || MODE === "bridge-shown") await road.showCapture();
    if (MAIN_HIDDEN) await x("windowunmap", "--sync", String((await road.shell.windows()).main));
    if (CSS) await road.shell.eval("capture", `const s = document.createElement("style"); s.textContent = ${JSON.stringify(CSS)}; document.head.append(s);`);
    if (MODE === "nomain") {
      // Stops the message before the page-world relay hands it to the shell.
      await road.shell.eval("capture", `window.addEventListener("mirelle-bridge-out", (e) => { if (String(e.detail).includes("zorv:captured")) e.stopImmediatePropagation(); }, true);`);
    }
    samples.push(`0 ${(await idleFloor(road.shell.pid)).toFixed(1)}`);
    keepSmaps(road.shell.pid, "start");
    const started = Date.now();
    for (let i = 0; i < N; i++) {
      await step(`soak ${String(i).padStart(4, "0")} a line of some thirty chars`);
      if ((i + 1) % 50 === 0) samples.push(`${i + 1} ${webAnon(road.shell.pid).toFixed(1)}`);
    }
    const seconds = (Date.now() - started) / 1000;
    samples.push(`idle ${(await idleFloor(road.shell.pid)).toFixed(1)}`);
    keepSmaps(road.shell.pid, "idle");
    const delivered = (await road.fragmentsWith((c) => c.startsWith("soak "))).length;
    console.log(`[soak-parts] ${MODE}${CSS ? ` with ${CSS}` : ""}${MAIN_HIDDEN ? ", Main window hidden" : ""}: ${N} steps in ${seconds.toFixed(0)} s, ${delivered} lines delivered`);
    console.log(`[soak-parts] web process anon (MiB) after so many steps: ${samples.join("; ")}`);
    if (HOLD_MS > 0) {
      console.log(`[soak-parts] holding for ${HOLD_MS} ms; web processes ${webProcesses(road.shell.pid).join(", ")}`);
      await sleep(HOLD_MS);
    }
  } finally {
    await road.stop();
  }
}, 3_600_000);
