// The shell killed just after a capture: SIGKILL the real shell 0, 100, 300 and 1000 ms after the
// Capture page took Enter, start it again on the same data, and the line reaches the real local
// service exactly once.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCaptureRoad, until, type CaptureRoad } from "./capture-road.support";
import { descendants, startShell, type Shell } from "./shell-harness";

let road: CaptureRoad;
let shell: Shell;

beforeAll(async () => {
  road = await startCaptureRoad();
  shell = road.shell;
}, 150_000);

afterAll(async () => {
  if (shell !== road?.shell) await shell?.stop();
  await road?.stop();
});

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));
const gone = (pid: number) => {
  try {
    process.kill(pid, 0);
    return false;
  } catch {
    return true;
  }
};

async function killShell(victim: Shell) {
  const family = descendants(victim.pid);
  process.kill(victim.pid, "SIGKILL");
  // The web and network processes notice their parent is gone and end on their own.
  await until("the killed shell's processes to end", () => family.every(gone), 20_000);
  await victim.hook.close().catch(() => {});
}

describe("shell killed just after a capture", () => {
  it.each([0, 100, 300, 1000])("delivers the line exactly once when killed %i ms after Enter", async (delay) => {
    const line = `killed ${delay} ms after enter ${Date.now().toString(36)}`;
    await road.other.focus();
    await road.xdotool("key", "super+shift+space");
    await until("the Capture field to have the keyboard", () =>
      shell.eval<boolean>("capture", `return document.hasFocus() && document.activeElement === document.querySelector("input");`),
    );
    await road.xdotool("type", "--delay", "12", line);
    await until("the whole line in the field", async () => (await shell.eval<string>("capture", `return document.querySelector("input").value;`)) === line);

    // Resolves once the page has taken Enter (its own handler runs in the same dispatch). The
    // listener is in place before the key is pressed, or the key could pass it by.
    await shell.eval("capture", `window.__entered = new Promise((resolve) => addEventListener("keydown", (e) => e.key === "Enter" && resolve(), { capture: true }));`);
    await road.xdotool("key", "Return");
    await shell.eval("capture", `await window.__entered;`);
    if (delay) await pause(delay);
    await killShell(shell);

    shell = await startShell(road.desktop, road.shell.home, { ZORV_SERVICE_URL: road.service.url });
    await until("the line in the service", async () => (await road.fragmentsWith((c) => c === line)).length > 0, 90_000);
    await pause(2_000);
    expect(await road.fragmentsWith((c) => c === line)).toHaveLength(1);
  }, 180_000);
});
