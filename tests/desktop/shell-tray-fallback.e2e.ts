// Where no StatusNotifier host runs (stock GNOME, panels that speak only XEmbed): the Main window
// carries the tray's menu, an XEmbed panel gets a status icon with the same menu, `mirelle --quit`
// ends the running shell, and closing the Main window with no icon anywhere says once how to
// come back or quit.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { artifactsDir, shellBinary } from "../support/paths";
import { makeHome, mapState, startDesktop, startShell, until, type Desktop, type Shell } from "./shell-harness";

const run = promisify(execFile);
let desktop: Desktop;

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  desktop = await startDesktop();
});

afterAll(async () => {
  await desktop?.stop();
});

const exitOf = (shell: Shell) =>
  new Promise<number | null>((resolve) => (shell.proc.exitCode !== null ? resolve(shell.proc.exitCode) : shell.proc.once("exit", (code) => resolve(code))));

/** `mirelle <args>` as a second start in the same session: it hands its command line to the running one. */
const mirelle = (shell: Shell | undefined, ...args: string[]) =>
  run(shellBinary, args, { env: { ...desktop.env, ...(shell?.home.env ?? {}), ZORV_SERVICE_URL: "http://127.0.0.1:9" }, timeout: 20_000 });

/** Visible top-level windows of the shell besides Main and Capture. */
async function otherWindows(shell: Shell, known: number[]): Promise<number[]> {
  const ids = (await desktop.x("xdotool", "search", "--onlyvisible", "--pid", String(shell.pid)).catch(() => "")).trim().split("\n").filter(Boolean).map(Number);
  const out: number[] = [];
  for (const id of ids) if (!known.includes(id) && (await desktop.x("xprop", "-id", String(id), "WM_CLASS")).includes("WM_CLASS(STRING)")) out.push(id);
  return out;
}

describe("without a StatusNotifier host", () => {
  it("`mirelle --quit` with nothing running ends at once and starts nothing", async () => {
    const { stdout, stderr } = await mirelle(undefined, "--quit");
    expect(stdout).toBe("");
    expect(stderr).toContain("not running");
  });

  it("says once how to come back when the Main window is closed, and `mirelle --quit` ends the shell", async () => {
    const shell = await startShell(desktop, makeHome());
    try {
      const { main, capture } = await shell.windows();
      await desktop.x("wmctrl", "-i", "-c", String(main));
      await until("Main hidden", async () => (await mapState(desktop, main)) !== "IsViewable");
      const [notice] = await until("the notice", async () => {
        const found = await otherWindows(shell, [main, capture]);
        return found.length ? found : undefined;
      });
      await desktop.x("import", "-window", String(notice), path.join(artifactsDir, "shell-closed-without-tray.png")).catch(() => {});
      await desktop.x("xdotool", "windowactivate", "--sync", String(notice));
      await desktop.x("xdotool", "key", "Return");
      await until("the notice gone", async () => (await otherWindows(shell, [main, capture])).length === 0);

      // Started again: the Main window comes back; closed again: no second notice.
      await mirelle(shell);
      await until("Main shown again", async () => (await mapState(desktop, main)) === "IsViewable");
      await desktop.x("wmctrl", "-i", "-c", String(main));
      await until("Main hidden again", async () => (await mapState(desktop, main)) !== "IsViewable");
      await new Promise((r) => setTimeout(r, 1_000));
      expect(await otherWindows(shell, [main, capture])).toEqual([]);

      const exited = exitOf(shell);
      await mirelle(shell, "--quit");
      expect(await exited).toBe(0);
      expect(shell.log()).toContain("quit asked for on the command line");
    } finally {
      await shell.stop();
    }
  });

  it("the Main window's menu quits (Ctrl+Q, and 退出 from the menu bar)", async () => {
    for (const how of ["menu", "accelerator"] as const) {
      const shell = await startShell(desktop, makeHome());
      try {
        const { main } = await shell.windows();
        await desktop.x("xdotool", "windowactivate", "--sync", String(main));
        await until("focus on the Main window", async () => (await desktop.activeWindow()) === main);
        const exited = exitOf(shell);
        if (how === "menu") {
          // F10 opens the menu bar's first menu; Up wraps to its last item, 退出.
          await desktop.x("xdotool", "key", "F10");
          await new Promise((r) => setTimeout(r, 300));
          await desktop.x("xdotool", "key", "Up", "Return");
        } else {
          await desktop.x("xdotool", "key", "ctrl+q");
        }
        expect(await exited).toBe(0);
      } finally {
        await shell.stop();
      }
    }
  });

  it("puts a status icon on an XEmbed panel whose menu quits", async () => {
    const tray: ChildProcess = spawn("/usr/bin/python3", [fileURLToPath(new URL("./shell-tray-xembed.py", import.meta.url))], {
      env: desktop.env,
      stdio: ["ignore", "pipe", "inherit"],
    });
    const lines: string[] = [];
    let pending = "";
    tray.stdout!.on("data", (c: Buffer) => {
      pending += c.toString();
      const parts = pending.split("\n");
      pending = parts.pop()!;
      lines.push(...parts.filter(Boolean));
    });
    try {
      await until("the XEmbed tray", () => lines.includes("ready"));
      const shell = await startShell(desktop, makeHome());
      try {
        await until("the status icon docked", () => lines.find((l) => l.startsWith("docked ")));
        await new Promise((r) => setTimeout(r, 1500));
        const icon = lines.filter((l) => l.startsWith("docked ")).at(-1)!.split(" ")[1];
        const panel = (await desktop.x("xdotool", "search", "--name", "^xembed-tray$")).trim().split("\n")[0];
        await new Promise((r) => setTimeout(r, 500));
        await desktop.x("import", "-window", panel, path.join(artifactsDir, "shell-tray-xembed.png")).catch(() => {});

        // Closing the Main window says nothing: the icon brings it back.
        const { main, capture } = await shell.windows();
        await desktop.x("wmctrl", "-i", "-c", String(main));
        await until("Main hidden", async () => (await mapState(desktop, main)) !== "IsViewable");
        await desktop.x("xdotool", "mousemove", "--window", icon, "12", "12", "click", "1");
        await until("Main shown from the icon", async () => (await mapState(desktop, main)) === "IsViewable");
        expect(await otherWindows(shell, [main, capture, Number(icon)])).toEqual([]);

        const exited = exitOf(shell);
        await desktop.x("xdotool", "mousemove", "--window", icon, "12", "12", "click", "3");
        await new Promise((r) => setTimeout(r, 500));
        await desktop.x("import", "-window", "root", path.join(artifactsDir, "shell-tray-xembed-menu.png")).catch(() => {});
        await desktop.x("xdotool", "key", "Up", "Return");
        expect(await Promise.race([exited, new Promise((r) => setTimeout(() => r("still running"), 10_000))])).toBe(0);
      } finally {
        await shell.stop();
      }
    } finally {
      tray.kill();
    }
  });
});
