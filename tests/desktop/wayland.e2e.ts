// The real shell natively on a Wayland display (sway headless, see wayland-desktop.ts) with the
// real local service: `mirelle --toggle-capture` brings the Capture window up over another
// application, a line typed through the compositor's virtual keyboard reaches the service, and
// the window hides so that the compositor gives the keyboard back. Then the same shell with the
// desktop's GlobalShortcuts portal on its session bus (tests/support/portal-shortcuts.py): the
// desktop binds the shortcut, its Activated signal toggles the window, and what it bound reaches
// the pages.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { artifactsDir, repoRoot, shellBinary } from "../support/paths";
import { signIn, startService, type RunningService } from "../support/service";
import { makeHome, startShell, until, type Shell } from "./shell-harness";
import { startWaylandDesktop, type WaylandDesktop } from "./wayland-desktop";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

let service: RunningService;
let account: { token: string; email: string };
let desktop: WaylandDesktop;
let peer: { proc: ChildProcess; typed(): string };

beforeAll(async () => {
  service = await startService();
  account = await signIn(service);
  desktop = await startWaylandDesktop();
  const proc = spawn("/usr/bin/python3", [path.join(here, "wayland-peer.py"), "other-application"], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
  let out = "";
  proc.stdout!.on("data", (c: Buffer) => (out += c.toString()));
  peer = { proc, typed: () => out.split("\n").filter((l) => l.startsWith("TEXT ")).pop()?.slice(5) ?? "" };
  await until("the other application's window", async () => (await desktop.views()).some((v) => v.pid === proc.pid));
}, 120_000);

afterAll(async () => {
  peer?.proc.kill();
  await desktop?.stop();
  await service?.stop();
});

/** `hotkey`: the combination the user chose earlier, in the pages' storage. */
async function startSignedIn(hotkey?: string): Promise<Shell> {
  const shell = await startShell(desktop, makeHome(), { ZORV_SERVICE_URL: service.url });
  await shell.eval(
    "main",
    `${hotkey ? `localStorage.setItem("zorv.hotkey", ${JSON.stringify(hotkey)});` : ""}
     localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
     localStorage.setItem("zorv.email", ${JSON.stringify(account.email)});
     setTimeout(() => location.reload(), 50);`,
  );
  const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
  await until("the signed-in Main page's first pull", () => shell.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);
  return shell;
}

const toggle = () => run(shellBinary, ["--toggle-capture"], { env: { ...desktop.env }, timeout: 20_000 });
const captureView = async (shell: Shell) => (await desktop.views()).find((v) => v.pid === shell.pid && v.name !== "Mirelle");
const fieldValue = (shell: Shell) => shell.eval<string>("capture", `return document.querySelector("input").value;`);
const fieldHasKeyboard = (shell: Shell) =>
  shell.eval<boolean>("capture", `return document.hasFocus() && document.activeElement === document.querySelector("input");`);

async function focusOtherApplication() {
  await desktop.focusPid(peer.proc.pid!);
  await until("the other application in front", async () => (await desktop.focusedView())?.pid === peer.proc.pid);
}

async function captureInFront(shell: Shell) {
  await until("the Capture window up with the keyboard", async () => {
    const view = await captureView(shell);
    return view?.focused && (await fieldHasKeyboard(shell));
  });
}

/** The Main page's Settings, and the text of its hotkey row. */
async function hotkeyRowText(shell: Shell): Promise<string> {
  await shell.eval("main", `[...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === "设置").click();`);
  return until("the hotkey row", async () =>
    (await shell.eval<string | null>("main", `const row = document.querySelector(".zorv-hotkey-row"); return row ? row.textContent : null;`)) ?? undefined,
  );
}

async function screenshot(name: string) {
  mkdirSync(artifactsDir, { recursive: true });
  await desktop.x("grim", path.join(artifactsDir, name));
}

async function fragments(tag: string): Promise<string[]> {
  const res = await fetch(`${service.url}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${account.token}` } });
  if (!res.ok) throw new Error(`GET /api/fragments: ${res.status}`);
  return ((await res.json()) as Array<{ content: string }>).map((f) => f.content).filter((c) => c.includes(tag));
}

describe("on a Wayland session without the shortcut portal", () => {
  let shell: Shell;
  beforeAll(async () => {
    shell = await startSignedIn();
  }, 120_000);
  afterAll(async () => {
    await shell?.stop();
  });

  it("runs natively on Wayland and says that only the toggle command opens the Capture window", async () => {
    const main = (await desktop.views()).find((v) => v.pid === shell.pid && v.name === "Mirelle");
    expect(main?.shell).toBe("xdg_shell");
    expect(await captureView(shell)).toBeUndefined();
    expect(shell.log().find((l) => l.startsWith("[hotkey] path: "))).toMatch(
      /^\[hotkey\] path: command \(a Wayland session and no GlobalShortcuts portal: .*the desktop's own shortcut must run the toggle command\)$/,
    );
  });

  it("--toggle-capture shows the Capture window over the other application; a typed line reaches the service and the keyboard goes back", async () => {
    const tag = Date.now().toString(36).slice(-5);
    await focusOtherApplication();
    await toggle();
    await captureInFront(shell);
    expect((await captureView(shell))?.floating).toBe(true);
    await desktop.type(`wayland ${tag}`);
    await until("the line in the field", async () => (await fieldValue(shell)) === `wayland ${tag}`);
    await desktop.key("Return");
    await until("the Capture window gone, the other application in front", async () =>
      !(await captureView(shell)) && (await desktop.focusedView())?.pid === peer.proc.pid,
    );
    await until("the line in the service", async () => (await fragments(tag)).length === 1, 30_000);
    expect(peer.typed()).toBe("");
    expect(shell.log()).toContain("capture hand-off: nothing to return the keyboard to -> hide at once");
    // What Wayland refuses is said once, however often it comes up.
    expect(shell.log().filter((l) => l.startsWith("[focus] Wayland:"))).toHaveLength(1);
  });

  it("Settings says the desktop must bind the key, with the exact command to copy instead of the recorder", async () => {
    await desktop.focusPid(shell.pid);
    const text = await until("the command in the row", async () => {
      const t = await hotkeyRowText(shell);
      return t.includes("--toggle-capture") ? t : undefined;
    });
    expect(text).toContain("这个桌面不让程序自己抓快捷键，得由桌面来绑");
    expect(await shell.eval<string>("main", `return document.querySelector(".zorv-hotkey-command code").textContent;`)).toBe(
      `'${shellBinary}' --toggle-capture`,
    );
    expect(await shell.eval<number>("main", `return document.querySelectorAll("button[aria-label='全局唤起快捷键']").length;`)).toBe(0);
    await shell.eval("main", `[...document.querySelectorAll(".zorv-hotkey-command button")][0].scrollIntoView({ block: "center" });`);
    await screenshot("wayland-settings-command-only.png");
    // The same row in the day palette (the sky attribute is what the time of day sets).
    await shell.eval("main", `document.documentElement.removeAttribute("data-sky");`);
    await new Promise((r) => setTimeout(r, 300));
    await screenshot("wayland-settings-command-only-day.png");
  });

  it("a second toggle during the hand-off opens the field for the next line", async () => {
    const tag = Date.now().toString(36).slice(-5);
    // A show from the Main window first: the next line, typed over the other application, must
    // give the keyboard back there and not to the Main window.
    await desktop.focusPid(shell.pid);
    await until("the Main window in front", async () => (await desktop.focusedView())?.name === "Mirelle");
    await toggle();
    await captureInFront(shell);
    await desktop.key("Escape");
    await until("the Capture window gone", async () => !(await captureView(shell)));
    await focusOtherApplication();
    await toggle();
    await captureInFront(shell);
    await desktop.type(`first ${tag}`);
    await until("the first line in the field", async () => (await fieldValue(shell)) === `first ${tag}`);
    await desktop.key("Return");
    await toggle();
    await captureInFront(shell);
    expect(await fieldValue(shell)).toBe("");
    await desktop.type(`second ${tag}`);
    await until("the next line in the field", async () => (await fieldValue(shell)) === `second ${tag}`);
    await new Promise((r) => setTimeout(r, 1_000)); // the first line's hand-off ends meanwhile: nothing moves
    expect((await captureView(shell))?.focused).toBe(true);
    await desktop.key("Return");
    await until("the Capture window gone, the other application in front", async () =>
      !(await captureView(shell)) && (await desktop.focusedView())?.pid === peer.proc.pid,
    );
    await until("both lines in the service", async () => (await fragments(tag)).length === 2, 30_000);
    expect((await fragments(tag)).sort()).toEqual([`first ${tag}`, `second ${tag}`]);
    expect(peer.typed()).toBe("");
    expect(shell.log().filter((l) => l.startsWith("capture position: Wayland:"))).toHaveLength(1);
  });
});

describe("on a Wayland session whose desktop offers the GlobalShortcuts portal", () => {
  let portal: ChildProcess;
  let calls: Array<Record<string, unknown>> = [];
  let shell: Shell;
  const control = (method: string, ...args: string[]) =>
    run("gdbus", ["call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path", "/org/freedesktop/portal/desktop",
      "--method", `org.mirelle.test.PortalControl.${method}`, ...args], { env: desktop.env });

  beforeAll(async () => {
    portal = spawn("/usr/bin/python3", [path.join(here, "../support/portal-shortcuts.py")], { env: desktop.env, stdio: ["ignore", "pipe", "inherit"] });
    let buffered = "";
    portal.stdout!.on("data", (c: Buffer) => {
      buffered += c.toString();
      const lines = buffered.split("\n");
      buffered = lines.pop()!;
      for (const line of lines) if (line) calls.push(JSON.parse(line));
    });
    await until("the portal on the bus", () => calls.some((c) => c.event === "ready"));
    shell = await startSignedIn("Ctrl+Alt+K");
  }, 120_000);
  afterAll(async () => {
    await shell?.stop();
    portal?.kill();
  });

  it("asks the desktop to bind the combination at start and again for the stored one, and shows what the desktop kept", async () => {
    expect(shell.log().find((l) => l.startsWith("[hotkey] path: "))).toBe(
      "[hotkey] path: portal (the desktop binds the combination through its GlobalShortcuts portal (version 1))",
    );
    type Bind = { session: string; shortcuts: [string, Record<string, string>][] };
    const binds = () => calls.filter((c) => c.event === "BindShortcuts") as Bind[];
    await until("two bindings", () => binds().length >= 2);
    const [first, second] = binds();
    expect(first.shortcuts).toEqual([["toggle-capture", { description: "显示速记窗", preferred_trigger: "SHIFT+LOGO+space" }]]);
    expect(second.shortcuts).toEqual([["toggle-capture", { description: "显示速记窗", preferred_trigger: "CTRL+ALT+k" }]]);
    expect(second.session).not.toBe(first.session);
    // The session replaced is closed, not left bound beside the new one.
    await until("the first session closed", () => calls.some((c) => c.event === "session-closed" && c.session === first.session));
    expect(calls.some((c) => c.event === "ListShortcuts" && c.session === second.session)).toBe(true);
    // Like a desktop, the portal keeps the keys bound first: that, not our wish, is what is shown.
    await shell.waitLog("[hotkey] the desktop bound 'Shift+Meta+Space'");
    expect(shell.log().filter((l) => l.startsWith("[hotkey] the desktop bound"))).toEqual(["[hotkey] the desktop bound 'Shift+Meta+Space'"]);

    // The same combination once more (the page sends it again after a recording it gave up) asks
    // the desktop nothing: Plasma would open its shortcut settings for every binding.
    await shell.eval("main", `window.__ZORV_BRIDGE__.emit("zorv:hotkey-changed", "Ctrl+Alt+K");`);
    await until("the shell to take it", () => shell.log().filter((l) => l === "[hotkey] 'Ctrl+Alt+K' registered").length === 2);
    await new Promise((r) => setTimeout(r, 300));
    expect(binds()).toHaveLength(2);
  });

  it("the desktop's Activated signal toggles the Capture window", async () => {
    await focusOtherApplication();
    await control("Press", "toggle-capture");
    await control("Release", "toggle-capture");
    await captureInFront(shell);
    await control("Press", "toggle-capture");
    await control("Release", "toggle-capture");
    await until("the Capture window gone, the other application in front", async () =>
      !(await captureView(shell)) && (await desktop.focusedView())?.pid === peer.proc.pid,
    );
  });

  it("keys the user binds in the desktop's settings reach the pages", async () => {
    await desktop.focusPid(shell.pid);
    await until("what the desktop bound, in Settings", async () => (await hotkeyRowText(shell)).includes("桌面实际绑定的是 Shift+Meta+Space"));
    await control("Rebind", "toggle-capture", "CTRL+ALT+k");
    await shell.waitLog("[hotkey] the desktop bound 'Ctrl+Alt+K'");
    await until("the new keys in Settings", async () => (await hotkeyRowText(shell)).includes("桌面实际绑定的是 Ctrl+Alt+K"));
    await screenshot("wayland-settings-portal.png");
  });
});

// Debian's own portal and its KDE backend (unpacked by scripts/install-deps.sh), on the session
// bus. KDE Plasma 5.27 binds nothing for an application outside a sandbox until the user picks
// keys in its settings, so what this shows is the conversation itself and an empty binding.
describe("against Debian's xdg-desktop-portal with its KDE backend", () => {
  const unpacked = path.join(repoRoot, "build/desktop-portal");
  let processes: ChildProcess[] = [];
  let shell: Shell;
  let portalLog = "";

  const busPid = async (name: string) => {
    const out = await run("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name], { env: desktop.env }).catch(() => ({ stdout: "" }));
    return Number(/uint32 (\d+)/.exec(out.stdout)?.[1] ?? 0);
  };

  beforeAll(async () => {
    const frontend = path.join(unpacked, "usr/libexec/xdg-desktop-portal");
    const libexec = existsSync(path.join(unpacked, "usr/lib")) ? readdirSync(path.join(unpacked, "usr/lib")).map((d) => path.join(unpacked, "usr/lib", d, "libexec/xdg-desktop-portal-kde")) : [];
    const backend = libexec.find((p) => existsSync(p));
    if (!existsSync(frontend) || !backend) throw new Error(`the desktop portal is not unpacked in ${unpacked}: run scripts/install-deps.sh`);
    // The portal the previous block ran has left the bus.
    await until("the portal name free", async () => (await busPid("org.freedesktop.portal.Desktop")) === 0);
    const env = { ...desktop.env, XDG_CURRENT_DESKTOP: "KDE" };
    const kde = spawn(backend, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    kde.stderr!.on("data", (c: Buffer) => (portalLog += c.toString()));
    processes.push(kde);
    await until("the KDE backend on the bus", async () => (await busPid("org.freedesktop.impl.portal.desktop.kde")) > 0).catch((error) => {
      throw new Error(`${String(error)}; it said: ${portalLog.trim() || "nothing"}`);
    });
    const xdp = spawn(frontend, ["--verbose"], { env: { ...env, XDG_DESKTOP_PORTAL_DIR: path.join(unpacked, "usr/share/xdg-desktop-portal/portals") }, stdio: ["ignore", "ignore", "pipe"] });
    xdp.stderr!.on("data", (c: Buffer) => (portalLog += c.toString()));
    processes.push(xdp);
    await until("the portal on the bus", async () => (await busPid("org.freedesktop.portal.Desktop")) > 0);
    shell = await startSignedIn();
  }, 120_000);

  afterAll(async () => {
    await shell?.stop();
    // KDE's shortcut registry was started by the bus for the backend; it would outlive the bus.
    const registry = await busPid("org.kde.kglobalaccel");
    for (const proc of processes) proc.kill();
    if (registry) process.kill(registry, "SIGTERM");
    processes = [];
  });

  it("chooses the portal, binds through CreateSession and BindShortcuts, and shows that the desktop bound no keys yet", async () => {
    expect(shell.log().find((l) => l.startsWith("[hotkey] path: "))).toBe(
      "[hotkey] path: portal (the desktop binds the combination through its GlobalShortcuts portal (version 1))",
    );
    await shell.waitLog("[hotkey] the desktop bound no keys to the toggle");
    await until("the KDE backend asked to bind", () => portalLog.includes("BindShortcuts called"));
    expect(portalLog).toContain('QPair("toggle-capture"');
    expect(portalLog).toContain('"preferred_trigger", QVariant(QString, "SHIFT+LOGO+space")');
    expect(shell.log().some((l) => /portal .* (failed|refused)/.test(l))).toBe(false);
    await desktop.focusPid(shell.pid);
    await until("Settings says so", async () => (await hotkeyRowText(shell)).includes("桌面还没有给它绑定按键"));
  });
});
