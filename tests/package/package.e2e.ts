// The Debian package as a user gets it: built by CPack, installed with apt-get, started as
// `mirelle` from PATH under Xvfb with a fresh home and no service running. The shell starts the
// installed service by itself, the hotkey opens the Capture window, a typed line reaches the
// service, a crashed shell leaves the service running for the next start to reuse, and removing
// the package leaves the user's data where it was.
//
// Needs the default service port 127.0.0.1:8733 free. As root (CI) it installs for real; as
// another user it unpacks the package under a temporary root and runs it from there.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { signIn, type RunningService } from "../support/service";
import { artifactsDir, repoRoot } from "../support/paths";
import { makeHome, mapState, startDesktop, startPeer, startShell, until, type Desktop, type Shell, type ShellHome } from "../desktop/shell-harness";

const run = promisify(execFile);
const SERVICE_URL = "http://127.0.0.1:8733";
const asRoot = process.getuid?.() === 0;

interface Installed {
  bin: string;
  share: string;
  remove(): Promise<void>;
}

async function apt(...args: string[]) {
  return run("apt-get", ["-y", "-q", "-o", "DPkg::Lock::Timeout=300", ...args], {
    env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" },
    maxBuffer: 16 << 20,
  });
}

const packageInstalled = async () =>
  (await run("dpkg-query", ["-W", "-f=${Status}", "mirelle"]).catch(() => ({ stdout: "" }))).stdout.includes("install ok installed");

async function install(deb: string): Promise<Installed> {
  if (asRoot) {
    if (await packageInstalled()) await apt("purge", "mirelle");
    await apt("install", deb);
    return { bin: "/usr/bin", share: "/usr/share", remove: async () => void (await apt("purge", "mirelle")) };
  }
  const root = mkdtempSync(path.join(tmpdir(), "mirelle-root-"));
  await run("dpkg-deb", ["-x", deb, root]);
  return { bin: path.join(root, "usr/bin"), share: path.join(root, "usr/share"), remove: async () => rmSync(root, { recursive: true, force: true }) };
}

function portTaken(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(true)));
    socket.once("error", () => resolve(false));
  });
}

/** The services of the installed program running for this home. */
function servicesFor(program: string, home: string): number[] {
  const out: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== program) continue;
      if (!readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      if (readFileSync(`/proc/${entry}/stat`, "utf8").includes(") Z ")) continue;
      out.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return out;
}

/** Field 6 of /proc/PID/stat: the session the process belongs to. */
const sessionOf = (pid: number) => Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[3]);

let deb = "";
let installed: Installed | undefined;
let desktop: Desktop;
let trayHost: ChildProcess | undefined;
const trayLines: string[] = [];
let home: ShellHome;
let shell: Shell | undefined;
let servicePid = 0;
let account: { token: string; email: string };
const line = `package road ${Date.now()}: call the printer shop before Friday`;
const serviceProgram = () => path.join(installed!.bin, "mirelle-service");
const shellEnv = () => ({ PATH: `${installed!.bin}:${process.env.PATH}`, ZORV_SERVICE_URL: "" });
const serviceDataDir = () => path.join(home.env.XDG_DATA_HOME, "com.mirelle.app/service");

async function stopService(pid: number) {
  if (pid <= 0) return;  // kill(0) would signal this whole process group
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  await until("the service to end", () => servicesFor(serviceProgram(), home.root).length === 0, 15_000).catch(() => process.kill(pid, "SIGKILL"));
}

beforeAll(async () => {
  if (await portTaken(8733)) {
    throw new Error("something already listens on 127.0.0.1:8733; the package test needs the default service port free");
  }
  const built = await run("bash", [path.join(repoRoot, "scripts/package.sh")], { cwd: repoRoot, maxBuffer: 16 << 20 });
  deb = built.stdout.trim().split("\n").pop()!;
  installed = await install(deb);

  desktop = await startDesktop();
  trayHost = spawn("/usr/bin/python3", [fileURLToPath(new URL("../desktop/shell-tray-host.py", import.meta.url)), "--panel"], {
    env: desktop.env,
    stdio: ["ignore", "pipe", "inherit"],
  });
  let pending = "";
  trayHost.stdout!.on("data", (c: Buffer) => {
    pending += c.toString();
    const lines = pending.split("\n");
    pending = lines.pop()!;
    trayLines.push(...lines.filter(Boolean));
  });
  await until("the tray host", () => trayLines.includes("ready"));
  home = makeHome();
  mkdirSync(artifactsDir, { recursive: true });
}, 600_000);

afterAll(async () => {
  if (servicePid) await stopService(servicePid);
  await shell?.stop();
  trayHost?.kill();
  await desktop?.stop();
  if (installed && (!asRoot || (await packageInstalled()))) await installed.remove();
}, 120_000);

describe("the Debian package", () => {
  it("installs the programs, icons, desktop entry and metadata, and both entries validate", async () => {
    for (const file of [
      "bin/mirelle",
      "bin/mirelle-service",
      "share/applications/com.mirelle.app.desktop",
      "share/metainfo/com.mirelle.app.metainfo.xml",
      "share/icons/hicolor/scalable/apps/com.mirelle.app.svg",
      "share/icons/hicolor/symbolic/apps/com.mirelle.app-symbolic.svg",
      ...[16, 22, 24, 32, 48, 64, 128, 256, 512].map((s) => `share/icons/hicolor/${s}x${s}/apps/com.mirelle.app.png`),
    ]) {
      expect(existsSync(path.join(installed!.bin, "..", file)), file).toBe(true);
    }
    const control = (await run("dpkg-deb", ["-f", deb, "Depends"])).stdout;
    expect(control).toMatch(/libwebkit2gtk-4\.1-0/);
    expect(control).toMatch(/libsqlite3-0/);
    // PostgreSQL's client library is loaded only for a PostgreSQL database; a desktop need not carry it.
    expect(control).not.toMatch(/libpq/);
    expect((await run("dpkg-deb", ["-f", deb, "Suggests"])).stdout).toMatch(/libpq5/);
    // lintian exits non-zero for errors; what it printed is read either way.
    const lint = await run("lintian", ["--tag-display-limit", "0", deb], { maxBuffer: 16 << 20 }).catch((e: { stdout: string; stderr: string }) => e);
    const errors = `${lint.stdout}`.split("\n").filter((l) => l.startsWith("E:"));
    expect(errors).toEqual([]);
    for (const doc of ["copyright", "changelog.gz"]) expect(existsSync(path.join(installed!.share, "doc/mirelle", doc)), doc).toBe(true);
    expect(control).toMatch(/libzip4/);
    expect(control).toMatch(/libgumbo1/);
    await run("desktop-file-validate", [path.join(installed!.share, "applications/com.mirelle.app.desktop")]);
    await run("appstreamcli", ["validate", "--no-net", path.join(installed!.share, "metainfo/com.mirelle.app.metainfo.xml")]);
  });

  it("starts from PATH with a fresh home, brings up the service by itself, and takes a line from the hotkey to it", async () => {
    expect(servicesFor(serviceProgram(), home.root)).toEqual([]);
    shell = await startShell(desktop, home, shellEnv(), "mirelle");
    const started = await shell.waitLog(/^\[service\] started .* \(pid \d+\), ready at http:\/\/127\.0\.0\.1:8733$/, 30_000);
    servicePid = Number(/\(pid (\d+)\)/.exec(started)![1]);
    expect(started).toContain(serviceProgram());
    expect(servicesFor(serviceProgram(), home.root)).toEqual([servicePid]);
    // Detached: a session of its own, so nothing sent to the shell's group or terminal reaches it.
    expect(sessionOf(servicePid)).toBe(servicePid);
    expect(existsSync(path.join(serviceDataDir(), "mirelle.db"))).toBe(true);

    account = await signIn({ url: SERVICE_URL, dataDir: serviceDataDir() } as RunningService);
    await shell.eval("main", `localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
      localStorage.setItem("zorv.email", ${JSON.stringify(account.email)});
      setTimeout(() => location.reload(), 50);`);
    const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
    await until("the signed-in Main page's first pull", () => shell!.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);

    const { main, capture } = await shell.windows();
    // The window icon is set, and the title bar of the Main window shows it.
    expect(await desktop.x("xprop", "-id", String(main), "_NET_WM_ICON")).toMatch(/Icon \(\d+ x \d+\)/);
    await desktop.x("xdotool", "windowactivate", "--sync", String(main));
    const extents = (await desktop.x("xprop", "-id", String(main), "_NET_FRAME_EXTENTS")).match(/\d+/g)!.map(Number);
    const info = await desktop.x("xwininfo", "-id", String(main));
    const x = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)![1]);
    const y = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)![1]);
    const width = Number(/Width:\s+(\d+)/.exec(info)![1]);
    const [left, right, frameTop] = extents;
    await desktop.x("import", "-window", "root", "-crop", `${width + left + right}x${frameTop + 48}+${Math.max(0, x - left)}+${Math.max(0, y - frameTop)}`, "+repage",
      path.join(artifactsDir, "package-title-bar.png"));

    const peer = await startPeer(desktop, "other-client");
    try {
      await desktop.x("xdotool", "windowactivate", "--sync", String(peer.window));
      await until("focus on the other client", async () => (await desktop.activeWindow()) === peer.window);
      await desktop.x("xdotool", "key", "super+shift+space");
      await until("the Capture window to take the focus", async () => (await desktop.activeWindow()) === capture);
      await until("the Capture field to have the keyboard", () =>
        shell!.eval<boolean>("capture", `return document.hasFocus() && document.activeElement === document.querySelector("input");`),
      );
      await new Promise((r) => setTimeout(r, 300));
      await desktop.x("xdotool", "type", "--delay", "30", line);
      await until("the typed line in the field", () => shell!.eval<boolean>("capture", `return document.querySelector("input").value === ${JSON.stringify(line)};`));
      await desktop.x("xdotool", "key", "Return");
      await until("the Capture window to hide", async () => (await mapState(desktop, capture)) !== "IsViewable");
    } finally {
      await peer.stop();
    }
    const fragments = async () => {
      const res = await fetch(`${SERVICE_URL}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${account.token}` } });
      return ((await res.json()) as Array<{ content: string; channel: string }>).filter((f) => f.content === line);
    };
    const delivered = await until("the line in the service", async () => ((await fragments()).length ? fragments() : undefined), 30_000);
    expect(delivered).toHaveLength(1);
    expect(delivered[0].channel).toBe("hotkey");

    // The tray item names the monochrome icon, which the host finds among the installed icons.
    const icon = await until("the tray item drawn on the panel", () => trayLines.find((l) => l.startsWith("icon ")), 20_000);
    expect(icon).toBe(`icon com.mirelle.app-symbolic ${path.join(installed!.share, "icons/hicolor/symbolic/apps/com.mirelle.app-symbolic.svg")}`);
    const panel = (await desktop.x("xdotool", "search", "--name", "^tray-panel$")).trim().split("\n")[0];
    await desktop.x("import", "-window", panel, path.join(artifactsDir, "package-tray.png"));
  });

  it("switches the login autostart entry through the bridge", async () => {
    const entry = path.join(home.env.XDG_CONFIG_HOME, "autostart/com.mirelle.app.desktop");
    const set = (on: boolean) =>
      shell!.eval<{ enabled: boolean; ok: boolean }>("main", `const bridge = window.__ZORV_BRIDGE__;
        let stop;
        const answer = new Promise((resolve) => { bridge.listen("zorv:autostart", (e) => resolve(e.payload)).then((s) => (stop = s)); });
        await new Promise((r) => setTimeout(r, 100));
        await bridge.emit("zorv:autostart-set", ${on});
        const payload = await answer;
        stop?.();
        return payload;`);
    expect(await set(true)).toEqual({ enabled: true, ok: true });
    expect(readFileSync(entry, "utf8")).toContain(`\nExec=${path.join(installed!.bin, "mirelle")}\n`);
    await run("desktop-file-validate", [entry]);
    expect(await set(false)).toEqual({ enabled: false, ok: true });
    expect(existsSync(entry)).toBe(false);
  });

  it("keeps the service running when the shell crashes, and the next start reuses it", async () => {
    const exited = new Promise((resolve) => shell!.proc.once("exit", resolve));
    process.kill(shell!.pid, "SIGKILL");
    await exited;
    await shell!.stop();
    shell = undefined;
    expect((await fetch(`${SERVICE_URL}/api/app-version`)).status).toBe(200);
    expect(servicesFor(serviceProgram(), home.root)).toEqual([servicePid]);

    shell = await startShell(desktop, home, shellEnv(), "mirelle");
    await shell.waitLog(`[service] a local service already answers at ${SERVICE_URL}; using it`, 30_000);
    // The crashed shell started it: this one keeps it running from now on.
    await shell.waitLog(`[service] it is the one an earlier start of Mirelle started (pid ${servicePid}); watching it`);
    expect(servicesFor(serviceProgram(), home.root)).toEqual([servicePid]);
  });

  it("stops the running service when the package is removed, so that nothing listens on its port", async () => {
    expect(servicesFor(serviceProgram(), home.root)).toEqual([servicePid]);
    expect(await portTaken(8733)).toBe(true);
    if (!asRoot) return;  // unpacked, not installed: no maintainer scripts run
    await apt("remove", "mirelle");
    expect(await packageInstalled()).toBe(false);
    expect(servicesFor(serviceProgram(), home.root)).toEqual([]);
    // The shell still runs; nothing starts the service again from the removed program.
    await new Promise((r) => setTimeout(r, 2_000));
    // The shell watching it took the stop as meant.
    expect(shell!.log().filter((l) => l.startsWith("[service]"))).toContain(`[service] ${serviceProgram()} (pid ${servicePid}) stopped (how is not known); not starting it again`);
    expect(await portTaken(8733)).toBe(false);
    expect(shell!.proc.exitCode).toBeNull();
    servicePid = 0;
  });

  it("leaves the user's data in place when the package is removed", async () => {
    // Stopped already when the removal above ran its scripts; 0 must never reach kill().
    if (servicePid) await stopService(servicePid);
    servicePid = 0;
    await shell!.stop();
    shell = undefined;
    // Removed already as root by the step above; purging what is gone would fail.
    if (!asRoot || (await packageInstalled())) await installed!.remove();
    expect(existsSync(path.join(installed!.bin, "mirelle"))).toBe(false);
    expect(existsSync(path.join(installed!.bin, "mirelle-service"))).toBe(false);

    const db = path.join(serviceDataDir(), "mirelle.db");
    const contents = (await run("sqlite3", [db, "SELECT content FROM fragments;"])).stdout.split("\n");
    expect(contents).toContain(line);
    const appData = readdirSync(path.join(home.env.XDG_DATA_HOME, "com.mirelle.app"));
    expect(appData).toContain("service");
    expect(appData.length).toBeGreaterThan(1);  // the pages' storage beside it
    expect(existsSync(path.join(home.env.XDG_STATE_HOME, "com.mirelle.app/mirelle-service.log"))).toBe(true);
  });
});
