// What one step of a capture leaves in the Capture page's own web process, on the real shell
// under Xvfb with the real service. Runs CAPTURE_PARTS_N steps of one kind (CAPTURE_PARTS_MODE)
// and notes that process's `anon` floor (the lowest of 20 readings a second apart) before, every
// 100 steps and after 30 s idle:
//   capture        hotkey, type a line, Enter: the whole capture, as the soak does
//   keep-edits     the same, with the page's edit-history frame taken out first, so the field's
//                  undo steps stay (what the frame's reload saves)
//   frame          the edit-history frame loaded again, nothing else (what the reload costs)
//   deliver        a shell-style event delivery, a new script each time, nothing else
//   deliver-same   the same delivery with the same script each time (only the event's text differs)
//   eval-unique    a new script each time that does nothing
//   show           hotkey, Escape: the window shown and hidden, no line
//   flying         hotkey, a flying line drawn over the card as a hand-off draws it, gone after
//                  the hand-off's time, Escape: the flying line alone
//   emit           a message from the Capture page to the shell (the same script each time)
//   handoff        hotkey, the line put into the field by script and Enter sent to it: the hand-off
//                  (flying line, message, frame, hide) without a key typed
// The Capture process is told apart from the Main page's by a 48 MiB buffer made in the Capture
// page for a moment. Not part of `./mirelle bench`:
//   CAPTURE_PARTS_MODE=frame CAPTURE_PARTS_N=300 npx vitest run --config bench/capture-soak.vitest.config.ts bench/capture-parts.bench.ts
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { it } from "vitest";
import { startCaptureRoad, until } from "../tests/desktop/capture-road.support";
import { mapState, sleep } from "../tests/desktop/shell-harness";
import { webKindsByProcess } from "./web-memory";

const run = promisify(execFile);
const N = Number(process.env.CAPTURE_PARTS_N ?? 300);
const MODE = process.env.CAPTURE_PARTS_MODE ?? "capture";
const FRAME_RELOAD = `document.querySelector("iframe").contentWindow.location.replace("about:blank");`;

it("one step of a capture, many times, in the Capture process", async () => {
  const road = await startCaptureRoad();
  const x = (...args: string[]) => run("xdotool", args, { env: road.desktop.env });
  const hidden = () => until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable", 20_000);
  const shown = async () => {
    await road.other.focus();
    await x("key", "super+shift+space");
    await until("the Capture window to show", async () => (await mapState(road.desktop, road.capture)) === "IsViewable", 20_000);
  };
  const anonOf = () => webKindsByProcess(road.shell.pid).anon;
  const capture = async (line: string) => {
    await road.other.focus();
    await x("key", "super+shift+space");
    await x("type", "--delay", "12", line);
    await x("key", "Return");
    await hidden();
  };
  let delivered = 0;
  const steps: Record<string, (line: string) => Promise<void>> = {
    capture,
    "keep-edits": capture,
    async frame() {
      await road.shell.eval("capture", FRAME_RELOAD);
      await sleep(300);
    },
    async deliver(line) {
      const detail = JSON.stringify({ name: "zorv:probe", payload: JSON.stringify(line), afterKeys: delivered++ });
      await road.shell.eval("capture", `document.dispatchEvent(new CustomEvent("mirelle-bridge-in", { detail: ${JSON.stringify(detail)} }));`);
      await sleep(300);
    },
    async "deliver-same"() {
      await road.shell.eval(
        "capture",
        `window.__probeCount = (window.__probeCount ?? 0) + 1;
         const detail = JSON.stringify({ name: "zorv:probe", payload: JSON.stringify("parts " + window.__probeCount) });
         document.dispatchEvent(new CustomEvent("mirelle-bridge-in", { detail }));`,
      );
      await sleep(300);
    },
    async "eval-unique"(line) {
      await road.shell.eval("capture", `void ${JSON.stringify(`${line} ${delivered++}`)};`);
      await sleep(300);
    },
    async handoff() {
      await shown();
      await road.shell.eval(
        "capture",
        // The same script each time (a new one would leave its compiled code behind): the line from a count.
        `window.__probeCount = (window.__probeCount ?? 0) + 1;
         const field = document.querySelector("input"); field.value = "parts " + window.__probeCount + " a line of some thirty chars";
         field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`,
      );
      await hidden();
    },
    async flying() {
      await shown();
      await road.shell.eval(
        "capture",
        `window.__probeCount = (window.__probeCount ?? 0) + 1;
         const flying = document.createElement("div");
         flying.className = "zorv-capture-handoff";
         flying.textContent = "parts " + window.__probeCount + " a line of some thirty chars";
         document.querySelector(".zorv-capture-sheet").append(flying);
         setTimeout(() => flying.remove(), 700);`,
      );
      await sleep(800);
      await x("key", "Escape");
      await hidden();
    },
    async emit() {
      await road.shell.eval("capture", `window.__probeCount = (window.__probeCount ?? 0) + 1; void window.__ZORV_BRIDGE__.emit("zorv:probe", "parts " + window.__probeCount);`);
      await sleep(300);
    },
    async show() {
      await shown();
      await sleep(150);
      await x("key", "Escape");
      await hidden();
    },
  };
  const step = steps[MODE];
  if (!step) throw new Error(`unknown CAPTURE_PARTS_MODE ${MODE}`);
  try {
    for (let i = 0; i < 20; i++) await capture(`warm-up ${i}`);
    // Which web process is the Capture page's: the one that grows while it holds a large buffer.
    const quiet = anonOf();
    await road.shell.eval("capture", `window.__probeBuffer = new Uint8Array(48 << 20).fill(1);`);
    await sleep(500);
    const loud = anonOf();
    const pid = Number(Object.keys(loud).find((p) => loud[Number(p)] - (quiet[Number(p)] ?? 0) > 30));
    if (!pid) throw new Error("no web process took the Capture page's buffer");
    await road.shell.eval("capture", `delete window.__probeBuffer;`);
    // Until a collection has taken the buffer back.
    await until("the buffer to go", async () => {
      await road.shell.eval("capture", `for (let i = 0; i < 64; i++) new Array(65536).fill(i);`);
      return (anonOf()[pid] ?? 0) - (quiet[pid] ?? 0) < 10;
    }, 60_000).catch(() => console.log("[capture-parts] the buffer was not taken back within a minute: the first floor may count it"));
    const floor = async (seconds: number) => {
      let low = Infinity;
      for (let i = 0; i < seconds; i++) {
        await sleep(1000);
        low = Math.min(low, anonOf()[pid] ?? Infinity);
      }
      return low.toFixed(1);
    };
    await sleep(10_000);
    if (MODE === "keep-edits") await road.shell.eval("capture", `document.querySelector("iframe").remove();`);
    const samples = [`0 ${await floor(20)}`];
    const started = Date.now();
    for (let i = 0; i < N; i++) {
      await step(`parts ${String(i).padStart(4, "0")} a line of some thirty chars`);
      if ((i + 1) % 100 === 0) samples.push(`${i + 1} ${(anonOf()[pid] ?? 0).toFixed(1)}`);
    }
    const seconds = (Date.now() - started) / 1000;
    await sleep(10_000);
    samples.push(`idle ${await floor(20)}`);
    const lines = (await road.fragmentsWith((c) => c.startsWith("parts "))).length;
    console.log(`[capture-parts] ${MODE}: ${N} steps in ${seconds.toFixed(0)} s, ${lines} lines delivered`);
    console.log(`[capture-parts] Capture process anon (MiB; floors at 0 and idle): ${samples.join("; ")}`);
  } finally {
    await road.stop();
  }
}, 3_600_000);
