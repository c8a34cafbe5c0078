// The real shell under Xvfb + openbox: hotkey, Capture window lifecycle, focus return to another
// X client, position memory across restarts, close-only-hides, reopen, hotkey re-registration
// and the native log.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFile } from "node:child_process";
import { createServer } from "node:http";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { promisify } from "node:util";
import { shellBinary } from "../support/paths";
import {
  LOG_LINE, descendants, makeHome, mapState, netWmState, sleep, startBus, startDesktop, startPeer, startShell, until, windowPosition,
  type Desktop, type Shell,
} from "./shell-harness";

const run = promisify(execFile);

let desktop: Desktop;
beforeAll(async () => {
  desktop = await startDesktop();
});
afterAll(async () => {
  await desktop?.stop();
});

// Never --clearmodifiers: it reads the modifiers while the hotkey's hold may still queue the last
// press's releases, and presses what it saw down again afterwards, leaving them down for good.
const press = (keys: string) => desktop.x("xdotool", "key", keys);
const viewable = async (window: number) => (await mapState(desktop, window)) === "IsViewable";

async function listenOn(shell: Shell, page: "main" | "capture", name: string) {
  await shell.eval(page, `
    window.__got = window.__got || {};
    window.__got[${JSON.stringify(name)}] = [];
    await window.__ZORV_BRIDGE__.listen(${JSON.stringify(name)}, (e) => window.__got[${JSON.stringify(name)}].push(e.payload));`);
}
const received = (shell: Shell, page: "main" | "capture", name: string) =>
  shell.eval<unknown[]>(page, `return window.__got[${JSON.stringify(name)}];`);

// The window and focus lines the lifecycle is judged by; the hotkey's registration, the key holds and
// the reasons of a toggle's decision are diagnostics with suites of their own.
const isLifecycleLine = (l: string) => !l.startsWith("[hotkey]") && !l.startsWith("[keys]") && !l.startsWith("capture toggle:");

describe("desktop shell", () => {
  it("toggles the Capture window with the hotkey and gives focus back to the other client", async () => {
    const home = makeHome();
    const peer = await startPeer(desktop, "peer-one");
    const shell = await startShell(desktop, home);
    try {
      const { main, capture } = await shell.windows();
      expect(await viewable(main)).toBe(true);
      expect(await viewable(capture)).toBe(false);
      await shell.waitLog("[hotkey] 'Cmd+Shift+Space' registered");

      await desktop.x("xdotool", "windowactivate", "--sync", String(peer.window));
      await until("the peer in front", async () => (await desktop.activeWindow()) === peer.window);
      await listenOn(shell, "capture", "zorv:capture-shown");
      await listenOn(shell, "main", "zorv:capture-shown");

      await press("super+shift+space");
      await until("Capture mapped and focused", async () => (await viewable(capture)) && (await desktop.activeWindow()) === capture);
      const state = await netWmState(desktop, capture);
      expect(state).toContain("_NET_WM_STATE_ABOVE");
      expect(state).toContain("_NET_WM_STATE_SKIP_TASKBAR");
      expect(await desktop.x("xprop", "-id", String(capture), "_NET_WM_DESKTOP")).toMatch(/= 4294967295/);
      await until("zorv:capture-shown on the Capture page", async () => (await received(shell, "capture", "zorv:capture-shown")).length === 1);
      expect(await received(shell, "capture", "zorv:capture-shown")).toEqual([null]);
      expect(await received(shell, "main", "zorv:capture-shown")).toEqual([null]);
      // Main lay behind the peer: focusing the Capture window raises nothing else, so it stays.
      expect(await viewable(main)).toBe(true);

      await press("super+shift+space");
      await until("Capture hidden, peer in front", async () => !(await viewable(capture)) && (await desktop.activeWindow()) === peer.window);
      expect(readFileSync(home.posFile, "utf8")).toMatch(/^\{"x":-?\d+,"y":-?\d+\}$/);
      expect(await viewable(main)).toBe(true);

      // The page's zorv:capture-closed runs the same hide sequence.
      await press("super+shift+space");
      await until("Capture shown again", async () => (await desktop.activeWindow()) === capture);
      await shell.eval("capture", `await window.__ZORV_BRIDGE__.emit("zorv:capture-closed", { unexpected: "payload" });`);
      await until("Capture hidden by the page", async () => !(await viewable(capture)) && (await desktop.activeWindow()) === peer.window);

      // A second start of the program is a reopen request: Main, shown behind the peer, comes forward.
      const second = await run(shellBinary, [], { env: { ...desktop.env, ...home.env }, timeout: 20_000 });
      expect(second.stderr).toBe("");
      await until("Main in front after the reopen", async () => (await viewable(main)) && (await desktop.activeWindow()) === main);
      expect(shell.proc.exitCode).toBe(null);

      const lines = readFileSync(home.logFile, "utf8").trimEnd().split("\n");
      for (const line of lines) expect(line).toMatch(LOG_LINE);
      const peerLine = `[focus] remember: Xmessage (pid ${peer.pid})`;
      const messages = shell.log().filter(isLifecycleLine);
      expect(messages).toEqual([
        peerLine,
        "capture show: buried main left alone",
        "capture show (main_hidden=false, temp_hide=false)",
        "[focus] restore: Xmessage activate ok=true",
        peerLine,
        "capture show: buried main left alone",
        "capture show (main_hidden=false, temp_hide=false)",
        "[focus] restore: Xmessage activate ok=true",
        "reopen: main shown -> bring it forward",
      ]);
    } finally {
      await shell.stop();
      await peer.stop();
    }
  });

  it("keeps running when Main is closed, and answers a second start by showing it", async () => {
    const home = makeHome();
    const shell = await startShell(desktop, home);
    try {
      const { main, capture } = await shell.windows();
      await until("Main in front", async () => (await desktop.activeWindow()) === main);
      await desktop.x("wmctrl", "-i", "-c", String(main));  // the window manager's close request
      await until("Main hidden", async () => !(await viewable(main)));
      await sleep(300);
      expect(shell.proc.exitCode).toBe(null);

      await press("super+shift+space");  // the hotkey still works
      await until("Capture shown", () => viewable(capture));
      await press("super+shift+space");
      await until("Capture hidden", async () => !(await viewable(capture)));
      expect(await viewable(main)).toBe(false);  // the guard keeps a closed Main closed

      // A close request on the Capture window only hides it: no position saved, no guard.
      rmSync(home.posFile);
      await press("super+shift+space");
      await until("Capture shown", () => viewable(capture));
      const before = shell.log().length;
      await desktop.x("wmctrl", "-i", "-c", String(capture));
      await until("Capture hidden by the close request", async () => !(await viewable(capture)));
      await sleep(300);
      expect(existsSync(home.posFile)).toBe(false);
      expect(shell.log().slice(before).filter(isLifecycleLine)).toEqual([]);
      expect(shell.proc.exitCode).toBe(null);

      await run(shellBinary, [], { env: { ...desktop.env, ...home.env }, timeout: 20_000 });
      await until("Main shown", () => viewable(main));
      await shell.waitLog("dock reopen (pending=false, any_visible=false) -> show main");
      expect(await shell.eval("main", `return location.href;`)).toBe("mirelle://app/index.html");
    } finally {
      await shell.stop();
    }
  });

  it("re-registers the hotkey when a page sends zorv:hotkey-changed, with the default for bad payloads", async () => {
    const home = makeHome();
    const shell = await startShell(desktop, home, { ZORV_SMOKE_HOTKEY: "Hyper+Q" });
    try {
      const { capture } = await shell.windows();
      await shell.waitLog("[hotkey] 'Hyper+Q' registered");  // unparsable: the default under the given text
      const lastHotkeyLine = () => shell.log().filter((l) => l.startsWith("[hotkey]")).at(-1);
      // The Main page sends its stored choice once when it starts; let that pass first.
      await until("the Main page's own registration", () => shell.log().filter((l) => l.startsWith("[hotkey]")).length >= 2, 20_000);

      await shell.eval("main", `await window.__ZORV_BRIDGE__.emit("zorv:hotkey-changed", "Ctrl+Alt+K");`);
      await until("the new registration", () => lastHotkeyLine() === "[hotkey] 'Ctrl+Alt+K' registered");
      await press("super+shift+space");
      await sleep(1000);
      expect(await viewable(capture)).toBe(false);  // the old combination is gone
      await press("ctrl+alt+k");
      await until("Capture shown by the new combination", () => viewable(capture));
      await press("ctrl+alt+k");
      await until("Capture hidden", async () => !(await viewable(capture)));

      for (const payload of ["42", "null", "{ accelerator: 'Ctrl+Alt+J' }", "['Ctrl+Alt+J']"]) {
        const before = shell.log().length;
        await shell.eval("capture", `await window.__ZORV_BRIDGE__.emit("zorv:hotkey-changed", ${payload});`);
        await until(`fallback for ${payload}`, () => shell.log().length > before && lastHotkeyLine() === "[hotkey] 'Cmd+Shift+Space' registered");
      }
      await press("super+shift+space");
      await until("Capture shown by the default again", () => viewable(capture));
      await press("super+shift+space");
      await until("Capture hidden", async () => !(await viewable(capture)));

      // Holding the combination down (the server repeats the key) toggles once.
      const showLines = () => shell.log().filter((l) => l.startsWith("capture show (")).length;
      const shownBefore = showLines();
      await desktop.x("xdotool", "keydown", "super+shift+space");
      await sleep(1500);
      await desktop.x("xdotool", "keyup", "super+shift+space");
      await sleep(500);
      expect(await viewable(capture)).toBe(true);
      expect(showLines()).toBe(shownBefore + 1);
      expect(shell.proc.exitCode).toBe(null);
    } finally {
      await shell.stop();
    }
  });

  it.each(["30", "300"])("toggles once per press when the key repeats after %s ms, sooner than the window may take the keyboard", async (delay) => {
    // While the keyboard is held the server still counts the hotkey's key as down; past its
    // autorepeat delay it would queue a repeat press behind the release, which toggles a second
    // time and leaves the key repeating for good.
    await desktop.x("xset", "r", "rate", delay, "30");
    const home = makeHome();
    const peer = await startPeer(desktop, "peer-repeat");
    const shell = await startShell(desktop, home);
    try {
      const { capture } = await shell.windows();
      const shows = () => shell.log().filter((l) => l.startsWith("capture show (")).length;
      await desktop.x("xdotool", "windowactivate", "--sync", String(peer.window));
      for (let round = 1; round <= 4; round++) {
        await press("super+shift+space");
        await until(`Capture shown (round ${round})`, async () => (await viewable(capture)) && (await desktop.activeWindow()) === capture);
        await press("super+shift+space");
        await until(`Capture hidden (round ${round})`, async () => !(await viewable(capture)) && (await desktop.activeWindow()) === peer.window);
      }
      await sleep(1000);
      expect(await viewable(capture)).toBe(false);
      expect(shows()).toBe(4);
      // No key is left down: a typed line reaches the peer as typed.
      const keys = (await desktop.x("xinput", "query-state", "Virtual core keyboard").catch(() => "")).match(/key\[\d+\]=down/g) ?? [];
      expect(keys).toEqual([]);
    } finally {
      await desktop.x("xset", "r", "rate");
      await shell.stop();
      await peer.stop();
    }
  });

  it("logs a combination another program holds as FAILED, and recovers with the next free one", async () => {
    // A second copy on another session bus is a separate program holding the default combination.
    const holder = await startShell(desktop, makeHome());
    const bus = await startBus(desktop.env);
    const shell = await startShell(desktop, makeHome(), { DBUS_SESSION_BUS_ADDRESS: bus.address });
    try {
      await shell.waitLog("[hotkey] 'Cmd+Shift+Space' register FAILED: the combination is already grabbed by another application (BadAccess)");
      const { capture } = await shell.windows();
      await until("the Main page's own registration", () => shell.log().filter((l) => l.startsWith("[hotkey]")).length >= 2, 20_000);
      await shell.eval("main", `await window.__ZORV_BRIDGE__.emit("zorv:hotkey-changed", "Ctrl+Alt+K");`);
      await shell.waitLog("[hotkey] 'Ctrl+Alt+K' registered");
      await press("ctrl+alt+k");
      await until("Capture shown", () => viewable(capture));
    } finally {
      await shell.stop();
      await bus.stop();
      await holder.stop();
    }
  });

  it("brings a moved Capture window back at the same place after a restart, and ignores broken position files", async () => {
    const home = makeHome();
    let shell = await startShell(desktop, home);
    try {
      let { capture } = await shell.windows();
      await press("super+shift+space");
      await until("Capture shown", () => viewable(capture));
      await desktop.x("xdotool", "windowmove", "--sync", String(capture), "123", "234");
      await until("Capture moved", async () => (await windowPosition(desktop, capture)).x === 123);
      await press("super+shift+space");
      await until("Capture hidden", async () => !(await viewable(capture)));
      expect(readFileSync(home.posFile, "utf8")).toBe('{"x":123,"y":234}');
      await shell.stop();

      shell = await startShell(desktop, home);
      ({ capture } = await shell.windows());
      await press("super+shift+space");
      await until("Capture shown", () => viewable(capture));
      expect(await windowPosition(desktop, capture)).toEqual({ x: 123, y: 234 });
      await press("super+shift+space");
      await until("Capture hidden", async () => !(await viewable(capture)));
      await shell.stop();

      // Broken or foreign files, and a place on no monitor: the window opens centred.
      const centred = { x: (1600 - 560) / 2, y: (1000 - 200) / 2 };
      for (const content of ['{"x":"123","y":234}', '{"x":123.0,"y":234}', '{"x":123}', "not json at all", '{"x":-900,"y":40}', "\u0000\u00ff"]) {
        writeFileSync(home.posFile, content);
        shell = await startShell(desktop, home);
        ({ capture } = await shell.windows());
        await press("super+shift+space");
        await until("Capture shown", () => viewable(capture));
        expect(await windowPosition(desktop, capture), content).toEqual(centred);
        await press("super+shift+space");
        await until("Capture hidden", async () => !(await viewable(capture)));
        expect(readFileSync(home.posFile, "utf8")).toBe(`{"x":${centred.x},"y":${centred.y}}`);
        await shell.stop();
      }
    } finally {
      await shell.stop();
    }
  }, 300_000);

  it("runs the boot probes only for ZORV_SMOKE=1", async () => {
    const seen: string[] = [];
    const service = createServer((req, res) => {
      seen.push(`${req.method} ${req.url}`);
      res.end('{"version":"0.6.4"}');
    });
    await new Promise<void>((resolve) => service.listen(0, "127.0.0.1", resolve));
    const serviceUrl = `http://127.0.0.1:${(service.address() as { port: number }).port}`;
    const home = makeHome();
    const shell = await startShell(desktop, home, { ZORV_SMOKE: "1", ZORV_SERVICE_URL: serviceUrl });
    try {
      await shell.waitLog("[smoke] ZORV_SMOKE=1 -> boot probes on");
      await shell.waitLog("[spike] net probe: HTTP 200");
      expect(seen).toContain("GET /api/app-version");
      await shell.waitLog("[spike] capture auto show/hide cycle done", 20_000);
      await shell.waitLog(/^capture show \(main_hidden=false, temp_hide=(true|false)\)$/);
      await until("the cycle's position file", () => existsSync(home.posFile));
    } finally {
      await shell.stop();
      service.close();
    }

    // Without curl on the PATH the probe reports that it could not start it.
    const noCurl = await startShell(desktop, makeHome(), { ZORV_SMOKE: "1", PATH: "/nonexistent" });
    try {
      await noCurl.waitLog("[spike] net probe spawn failed: No such file or directory");
    } finally {
      await noCurl.stop();
    }

    const off = await startShell(desktop, makeHome(), { ZORV_SMOKE: "true" });
    try {
      await off.waitLog(/^\[hotkey\]/);
      await sleep(1000);
      expect(off.log().some((l) => l.startsWith("[smoke]") || l.startsWith("[spike]"))).toBe(false);
    } finally {
      await off.stop();
    }
  }, 300_000);

  it("starts its web process in JavaScriptCore's footprint mode and with fixed allocator thresholds, unless the environment chose otherwise", async () => {
    const ours = { JSC_forceMiniVMMode: "1", MALLOC_MMAP_THRESHOLD_: "131072", MALLOC_TRIM_THRESHOLD_: "131072" };
    const cases: Array<{ env: Record<string, string>; expected: Record<string, string> }> = [
      { env: {}, expected: ours },
      {
        env: { JSC_forceMiniVMMode: "0", MALLOC_MMAP_THRESHOLD_: "65536" },
        expected: { ...ours, JSC_forceMiniVMMode: "0", MALLOC_MMAP_THRESHOLD_: "65536" },
      },
    ];
    for (const { env, expected } of cases) {
      const shell = await startShell(desktop, makeHome(), env);
      try {
        const web = descendants(shell.pid).filter((pid) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces"));
        expect(web.length).toBeGreaterThan(0);
        for (const pid of web) {
          const environ = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
          for (const [name, value] of Object.entries(expected)) expect(environ).toContain(`${name}=${value}`);
        }
      } finally {
        await shell.stop();
      }
    }
  }, 120_000);
});
