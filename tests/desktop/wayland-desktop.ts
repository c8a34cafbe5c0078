// A headless Wayland desktop for the real shell: sway on its headless backend (software
// rendering), a private session bus, wtype for real keys through the compositor's
// virtual-keyboard protocol, and swaymsg to see which windows are mapped and which has the
// keyboard. Sway refuses to run as root, so under root it runs as `nobody` with a runtime folder
// of its own; clients reach it through the socket's absolute path.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdtempSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { startBus, until, type Desktop } from "./shell-harness";

const run = promisify(execFile);

export interface SwayNode {
  id: number;
  type: string;
  name: string | null;
  app_id: string | null;
  pid?: number;
  focused: boolean;
  visible?: boolean;
  shell?: string;
  rect: { x: number; y: number; width: number; height: number };
  nodes: SwayNode[];
  floating_nodes: SwayNode[];
}

export interface WaylandDesktop extends Desktop {
  /** Every window (view) the compositor has mapped, floating ones marked. */
  views(): Promise<Array<SwayNode & { floating: boolean }>>;
  focusedView(): Promise<SwayNode | undefined>;
  /** Types text through the compositor's virtual keyboard. */
  type(text: string): Promise<void>;
  /** Presses one key by its keysym name ("Return", "Escape"). */
  key(name: string): Promise<void>;
  focusPid(pid: number): Promise<void>;
}

async function stopProcess(proc: ChildProcess | undefined): Promise<void> {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  await new Promise<void>((resolve) => {
    const timer = setTimeout(() => proc.kill("SIGKILL"), 5000);
    proc.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    proc.kill("SIGTERM");
  });
}

export async function startWaylandDesktop(): Promise<WaylandDesktop> {
  const root = mkdtempSync(path.join(tmpdir(), "mirelle-wayland-"));
  const swayRuntime = path.join(root, "compositor");
  const clientRuntime = mkdtempSync(path.join(tmpdir(), "mirelle-wayland-client-"));
  const config = path.join(root, "sway.config");
  writeFileSync(
    config,
    [
      "output HEADLESS-1 resolution 1600x1000",
      "default_border none",
      // As desktops do: a window brought up with a launcher's activation token takes the keyboard.
      "focus_on_window_activation focus",
      "",
    ].join("\n"),
  );
  const asRoot = process.getuid?.() === 0;
  const { mkdirSync } = await import("node:fs");
  mkdirSync(swayRuntime, { mode: 0o700 });
  if (asRoot) {
    const nobody = Number((await run("id", ["-u", "nobody"])).stdout.trim());
    const nogroup = Number((await run("id", ["-g", "nobody"])).stdout.trim());
    chownSync(root, nobody, nogroup);
    chownSync(swayRuntime, nobody, nogroup);
    chownSync(config, nobody, nogroup);
  }
  chmodSync(root, 0o755);
  const swayEnv = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: root,
    XDG_RUNTIME_DIR: swayRuntime,
    WLR_BACKENDS: "headless",
    WLR_LIBINPUT_NO_DEVICES: "1",
    WLR_RENDERER: "pixman",
  };
  // umask 0: the shell (root or not) must be able to connect to the sockets sway makes.
  const command = `umask 0; exec sway -c ${JSON.stringify(config)}`;
  const sway = asRoot
    ? spawn("setpriv", ["--reuid=nobody", "--regid=nogroup", "--clear-groups", "sh", "-c", command], { env: swayEnv, stdio: ["ignore", "ignore", "pipe"] })
    : spawn("sh", ["-c", command], { env: swayEnv, stdio: ["ignore", "ignore", "pipe"] });
  let said = "";
  sway.stderr!.on("data", (c: Buffer) => (said = (said + c.toString()).slice(-4000)));
  const sockets = await until(
    "sway's sockets",
    () => {
      if (sway.exitCode !== null) throw new Error(`sway exited with ${sway.exitCode}: ${said}`);
      const names = existsSync(swayRuntime) ? readdirSync(swayRuntime) : [];
      const wayland = names.find((n) => /^wayland-\d+$/.test(n));
      const ipc = names.find((n) => n.startsWith("sway-ipc.") && n.endsWith(".sock"));
      return wayland && ipc ? { wayland: path.join(swayRuntime, wayland), ipc: path.join(swayRuntime, ipc) } : undefined;
    },
    20_000,
  ).catch(async (error) => {
    await stopProcess(sway);
    throw error;
  });

  const env: NodeJS.ProcessEnv = {
    ...process.env,
    WAYLAND_DISPLAY: sockets.wayland,
    XDG_RUNTIME_DIR: clientRuntime,
    XDG_SESSION_TYPE: "wayland",
    GDK_BACKEND: "wayland",
    NO_AT_BRIDGE: "1",
    // Qt programs the bus starts (the KDE portal's shortcut registry) draw nothing anywhere.
    QT_QPA_PLATFORM: "offscreen",
  };
  delete env.DISPLAY;
  const bus = await startBus(env);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;

  // A headless seat has no keyboard, so no window would ever be told it has the keyboard; one
  // virtual keyboard that stays for the whole session gives the seat one, as a desktop has.
  const seatKeyboard = spawn("wtype", ["-s", String(24 * 3600 * 1000)], { env, stdio: "ignore" });

  const swaymsg = async (...args: string[]) => (await run("swaymsg", ["-s", sockets.ipc, ...args], { env })).stdout;
  const views = async () => {
    const tree = JSON.parse(await swaymsg("-t", "get_tree", "-r")) as SwayNode;
    const out: Array<SwayNode & { floating: boolean }> = [];
    const walk = (node: SwayNode, floating: boolean) => {
      if ((node.type === "con" || node.type === "floating_con") && node.pid) out.push({ ...node, floating });
      for (const child of node.nodes ?? []) walk(child, floating);
      for (const child of node.floating_nodes ?? []) walk(child, true);
    };
    walk(tree, false);
    return out;
  };
  const x = async (cmd: string, ...args: string[]) => (await run(cmd, args, { env })).stdout;
  return {
    env,
    x,
    views,
    async focusedView() {
      return (await views()).find((v) => v.focused);
    },
    async activeWindow() {
      return (await views()).find((v) => v.focused)?.id ?? 0;
    },
    async type(text) {
      await x("wtype", "-d", "12", text);
    },
    async key(name) {
      await x("wtype", "-k", name);
    },
    async focusPid(pid) {
      await swaymsg(`[pid=${pid}]`, "focus");
    },
    async stop() {
      await stopProcess(seatKeyboard);
      await bus.stop();
      await stopProcess(sway);
    },
  };
}
