// Runs the real desktop shell under its own Xvfb display with openbox and a private session
// bus, with temporary HOME and XDG folders, and drives its pages through a test-only page
// script (ZORV_TEST_PAGE_SCRIPT) that takes JavaScript from a loopback server and posts
// back the results.
import { spawn, execFile, type ChildProcess } from "node:child_process";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { shellBinary } from "../support/paths";

const run = promisify(execFile);

export async function until<T>(what: string, probe: () => Promise<T | undefined | false> | T | undefined | false, timeoutMs = 20_000): Promise<T> {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value as T;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Pipes only the streams the caller reads: a full pipe nobody drains would stall the program. */
function startProcess(cmd: string, args: string[], env: NodeJS.ProcessEnv, read: { stdout?: boolean; stderr?: boolean } = {}): ChildProcess {
  const stream = (piped?: boolean) => (piped ? "pipe" : "ignore");
  return spawn(cmd, args, { env, stdio: ["ignore", stream(read.stdout), stream(read.stderr)] });
}

async function stopProcess(proc: ChildProcess | undefined, signal: NodeJS.Signals = "SIGTERM"): Promise<void> {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return;
  await new Promise<void>((resolve) => {
    const timer = setTimeout(() => proc.kill("SIGKILL"), 5000);
    proc.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    proc.kill(signal);
  });
}

/** A process and everything it started, found through the parent links in /proc. */
export function descendants(root: number): number[] {
  const parents = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // gone already
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parents) if (ppid === out[i]) out.push(pid);
  return out;
}

function alive(pid: number): boolean {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
}

export interface Desktop {
  env: NodeJS.ProcessEnv;
  x(cmd: string, ...args: string[]): Promise<string>;
  activeWindow(): Promise<number>;
  stop(): Promise<void>;
}

/** A private session bus; returns its address and a stop function. */
export async function startBus(env: NodeJS.ProcessEnv): Promise<{ address: string; stop(): Promise<void> }> {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
  const address = await new Promise<string>((resolve, reject) => {
    let text = "";
    bus.stdout!.on("data", (c: Buffer) => {
      text += c.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    bus.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return { address, stop: () => stopProcess(bus) };
}

/** Xvfb on a free display (it picks the number), openbox, and a session bus of its own. */
export async function startDesktop(): Promise<Desktop> {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const display = await new Promise<string>((resolve, reject) => {
    let text = "";
    xvfb.stdio[3]!.on("data", (c: Buffer) => {
      text += c.toString();
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  // NO_AT_BRIDGE: no accessibility bus is started for the shell, so nothing outlives the test.
  const env: NodeJS.ProcessEnv = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: "1" };
  delete env.WAYLAND_DISPLAY;
  const bus = await startBus(env);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const x = async (cmd: string, ...args: string[]) => (await run(cmd, args, { env })).stdout;
  // In one CI run openbox never took the screen within the wait: start it once more before giving
  // up, and say what it wrote if that fails too.
  let wm: ChildProcess | undefined;
  for (let attempt = 1; ; attempt++) {
    wm = startProcess("openbox", ["--sm-disable"], env, { stderr: true });
    let said = "";
    wm.stderr?.on("data", (c: Buffer) => (said = (said + c.toString()).slice(-2000)));
    try {
      await until("the window manager", async () => (await x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")).includes("window id"));
      break;
    } catch (error) {
      await stopProcess(wm);
      if (attempt < 2) continue;
      await bus.stop();
      await stopProcess(xvfb);
      throw new Error(`${String(error)}; openbox said: ${said.trim() || "nothing"}`);
    }
  }
  return {
    env,
    x,
    async activeWindow() {
      const out = await x("xprop", "-root", "_NET_ACTIVE_WINDOW");
      const m = /window id # (0x[0-9a-f]+)/.exec(out);
      return m ? Number(m[1]) : 0;
    },
    async stop() {
      await stopProcess(wm);
      await bus.stop();
      await stopProcess(xvfb);
    },
  };
}

/**
 * The window manager's active window as it changes, watched with `xprop -spy`, each change stamped
 * with `performance.now()` on arrival. Line-buffered: xprop writing into a pipe would hold lines back.
 */
export function watchActiveWindow(desktop: Desktop): { changes: { at: number; window: number }[]; stop(): void } {
  const spy = spawn("stdbuf", ["-oL", "xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"], { env: desktop.env });
  const changes: { at: number; window: number }[] = [];
  let buffer = "";
  spy.stdout.on("data", (chunk: Buffer) => {
    const at = performance.now();
    buffer += chunk.toString();
    let nl;
    while ((nl = buffer.indexOf("\n")) >= 0) {
      const m = /window id # (0x[0-9a-f]+)/.exec(buffer.slice(0, nl));
      buffer = buffer.slice(nl + 1);
      if (m) changes.push({ at, window: Number(m[1]) });
    }
  });
  return { changes, stop: () => spy.kill() };
}

/** Another X client to hold focus: xmessage, which sets no _NET_WM_PID of its own. */
export async function startPeer(desktop: Desktop, title = "peer"): Promise<{ window: number; pid: number; stop(): Promise<void> }> {
  const proc = startProcess("xmessage", ["-geometry", "+40+40", "-title", title, `${title} client`], desktop.env);
  const window = await until("the peer window", async () => {
    const ids = (await desktop.x("xdotool", "search", "--onlyvisible", "--name", `^${title}$`)).trim().split("\n");
    return ids[0] ? Number(ids[0]) : undefined;
  }, 60_000);
  return { window, pid: proc.pid!, stop: () => stopProcess(proc) };
}

interface Command {
  id: number;
  code: string;
}

/** Loopback server the test page script polls for code to run. */
class PageHook {
  private server: Server;
  private queues = new Map<string, Command[]>();
  private waiting = new Map<string, ServerResponse>();
  private results = new Map<number, { resolve(v: unknown): void; reject(e: Error): void }>();
  private seen = new Set<string>();
  private nextId = 1;
  readonly requests: string[] = [];
  port = 0;

  constructor() {
    this.server = createServer((req, res) => this.handle(req, res));
  }

  async listen(): Promise<void> {
    await new Promise<void>((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    this.port = (this.server.address() as { port: number }).port;
  }

  private handle(req: IncomingMessage, res: ServerResponse) {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    res.setHeader("Access-Control-Allow-Origin", "*");
    if (url.pathname === "/next") {
      const page = url.searchParams.get("page") ?? "";
      this.seen.add(page);
      this.waiting.get(page)?.end();
      const queued = this.queues.get(page)?.shift();
      if (queued) return res.end(JSON.stringify(queued));
      this.waiting.set(page, res);
      const timer = setTimeout(() => {
        if (this.waiting.get(page) === res) this.waiting.delete(page);
        res.statusCode = 204;
        res.end();
      }, 10_000);
      res.on("close", () => clearTimeout(timer));
      return;
    }
    if (url.pathname === "/result") {
      let body = "";
      req.on("data", (c: Buffer) => (body += c.toString()));
      req.on("end", () => {
        const { id, result, error } = JSON.parse(body);
        const waiter = this.results.get(id);
        this.results.delete(id);
        if (error) waiter?.reject(new Error(error));
        else waiter?.resolve(result);
        res.end();
      });
      return;
    }
    // Anything else is a page the shell must never have loaded.
    this.requests.push(url.pathname);
    res.setHeader("content-type", "text/html");
    res.end(`<p>outside page</p>`);
  }

  ready(page: string): boolean {
    return this.seen.has(page);
  }

  forget(): void {
    this.seen.clear();
  }

  run<T = unknown>(page: string, code: string, timeoutMs = 15_000): Promise<T> {
    const command = { id: this.nextId++, code };
    return new Promise<T>((resolve, reject) => {
      const timer = setTimeout(() => {
        this.results.delete(command.id);
        reject(new Error(`page ${page} did not answer: ${code}`));
      }, timeoutMs);
      this.results.set(command.id, {
        resolve: (v) => {
          clearTimeout(timer);
          resolve(v as T);
        },
        reject: (e) => {
          clearTimeout(timer);
          reject(e);
        },
      });
      const waiting = this.waiting.get(page);
      if (waiting) {
        this.waiting.delete(page);
        waiting.end(JSON.stringify(command));
      } else {
        const queue = this.queues.get(page) ?? [];
        queue.push(command);
        this.queues.set(page, queue);
      }
    });
  }

  script(): string {
    return `(() => {
  const BASE = "http://127.0.0.1:${this.port}";
  // Builds before the Capture page had a document of its own loaded it as index.html?capture=1;
  // bench/peers-builds.sh still compares against them.
  const page = location.pathname === "/capture.html" || new URLSearchParams(location.search).has("capture") ? "capture" : "main";
  (async () => {
    for (;;) {
      let command;
      try {
        const response = await fetch(BASE + "/next?page=" + page, { cache: "no-store" });
        if (response.status !== 200) continue;
        command = await response.json();
      } catch {
        await new Promise((r) => setTimeout(r, 250));
        continue;
      }
      let result, error;
      try { result = await (0, eval)("(async () => {" + command.code + "\\n})()"); }
      catch (e) { error = String((e && e.stack) || e); }
      try { await fetch(BASE + "/result", { method: "POST", body: JSON.stringify({ id: command.id, result, error }) }); } catch {}
    }
  })();
})();`;
  }

  close(): Promise<void> {
    for (const res of this.waiting.values()) res.end();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

export interface ShellHome {
  root: string;
  env: Record<string, string>;
  logFile: string;
  posFile: string;
}

/** Temporary HOME with its own XDG folders. */
export function makeHome(): ShellHome {
  const root = mkdtempSync(path.join(tmpdir(), "mirelle-shell-"));
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_STATE_HOME: path.join(root, "state"),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  return {
    root,
    env,
    logFile: path.join(env.XDG_STATE_HOME, "com.mirelle.app/mirelle-app.log"),
    posFile: path.join(env.XDG_CONFIG_HOME, "com.mirelle.app/capture-pos.json"),
  };
}

export interface Shell {
  proc: ChildProcess;
  pid: number;
  hook: PageHook;
  home: ShellHome;
  output(): string;
  /** Log messages without their timestamps. */
  log(): string[];
  waitLog(message: string | RegExp, timeoutMs?: number): Promise<string>;
  eval<T = unknown>(page: "main" | "capture", code: string): Promise<T>;
  windows(): Promise<{ main: number; capture: number }>;
  stop(): Promise<void>;
}

export const LOG_LINE = /^\[(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\] (.*)$/;

/**
 * `binary` is the build's shell unless named (a program name is looked up on the PATH of `extraEnv`).
 * `pageScript` is added to the test page script of both pages (benchmarks put their probes there).
 */
export async function startShell(desktop: Desktop, home: ShellHome, extraEnv: Record<string, string> = {}, binary = shellBinary, pageScript = ""): Promise<Shell> {
  const hook = new PageHook();
  await hook.listen();
  const scriptFile = path.join(home.root, "page-hook.js");
  writeFileSync(scriptFile, hook.script() + "\n" + pageScript);
  const proc = spawn(binary, [], {
    env: {
      ...desktop.env,
      ...home.env,
      ZORV_SERVICE_URL: "http://127.0.0.1:9",
      ZORV_TEST_PAGE_SCRIPT: scriptFile,
      ...extraEnv,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  let failed: Error | undefined;
  proc.once("error", (error) => (failed = error));
  proc.stdout!.on("data", (c: Buffer) => (output += c.toString()));
  proc.stderr!.on("data", (c: Buffer) => (output += c.toString()));

  const log = () => {
    if (!existsSync(home.logFile)) return [];
    return readFileSync(home.logFile, "utf8")
      .split("\n")
      .filter((l) => l.length > 0)
      .map((l) => LOG_LINE.exec(l)?.[7] ?? `(malformed) ${l}`);
  };
  const shell: Shell = {
    proc,
    pid: proc.pid!,
    hook,
    home,
    output: () => output,
    log,
    waitLog: (message, timeoutMs = 15_000) =>
      until(`log line ${String(message)}`, () => log().find((l) => (typeof message === "string" ? l === message : message.test(l))), timeoutMs),
    eval: (page, code) => hook.run(page, code),
    async windows() {
      return until("both shell windows", async () => {
        const ids = (await desktop.x("xdotool", "search", "--pid", String(proc.pid))).trim().split("\n").filter(Boolean).map(Number);
        let main = 0;
        let capture = 0;
        for (const id of ids) {
          const name = (await desktop.x("xprop", "-id", String(id), "WM_CLASS", "_NET_WM_NAME", "WM_NAME")).toString();
          if (!name.includes("WM_CLASS(STRING)")) continue;
          const geometry = await desktop.x("xwininfo", "-id", String(id));
          if (/Width: 560\b/.test(geometry) && /Height: 200\b/.test(geometry)) capture = id;
          // A status icon's window carries the product name too, at icon size.
          else if (/"Mirelle"/.test(name) && Number(/Width:\s+(\d+)/.exec(geometry)?.[1]) >= 400) main = id;
        }
        return main && capture ? { main, capture } : undefined;
      });
    },
    async stop() {
      // The web and network processes outlive the shell by a moment; a new shell on the same
      // data folder must not start beside them.
      const family = proc.pid ? descendants(proc.pid).slice(1) : [];
      await stopProcess(proc);
      await until("the shell's helper processes to end", () => family.every((pid) => !alive(pid)), 10_000).catch(() => {
        for (const pid of family) if (alive(pid)) process.kill(pid, "SIGKILL");
      });
      await hook.close();
    },
  };
  const page = (name: "main" | "capture") => () => {
    if (failed) throw failed;
    if (proc.exitCode !== null) throw new Error(`the shell exited with ${proc.exitCode}:\n${output}`);
    return hook.ready(name);
  };
  try {
    await until("the Main page", page("main"), 60_000);
    await until("the Capture page", page("capture"), 60_000);
  } catch (error) {
    // A shell left running would answer the next start as a reopen request.
    await shell.stop();
    throw new Error(`${(error as Error).message}\nshell output:\n${output}`);
  }
  return shell;
}

export async function mapState(desktop: Desktop, window: number): Promise<string> {
  const out = await desktop.x("xwininfo", "-id", String(window));
  return /Map State: (\w+)/.exec(out)?.[1] ?? "unknown";
}

/** Absolute top-left corner of a window on the screen. */
export async function windowPosition(desktop: Desktop, window: number): Promise<{ x: number; y: number }> {
  const out = await desktop.x("xwininfo", "-id", String(window));
  return {
    x: Number(/Absolute upper-left X:\s+(-?\d+)/.exec(out)?.[1]),
    y: Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(out)?.[1]),
  };
}

export async function netWmState(desktop: Desktop, window: number): Promise<string> {
  return desktop.x("xprop", "-id", String(window), "_NET_WM_STATE");
}

/**
 * Another X client that records what is typed into it: xev on a window of its own, line-buffered
 * so its report is current. `typed()` is the text its key presses produced.
 */
export async function startKeyPeer(
  desktop: Desktop,
  title = "key-peer",
): Promise<{ window: number; pid: number; typed(): string; report(): string; stop(): Promise<void> }> {
  const proc = startProcess("stdbuf", ["-oL", "xev", "-geometry", "420x120+40+40", "-name", title, "-event", "keyboard"], desktop.env, { stdout: true });
  let report = "";
  proc.stdout!.on("data", (c: Buffer) => (report += c.toString()));
  const window = await until("the key peer's window", async () => {
    const ids = (await desktop.x("xdotool", "search", "--onlyvisible", "--name", `^${title}$`)).trim().split("\n");
    return ids[0] ? Number(ids[0]) : undefined;
  }, 60_000);
  const typed = () =>
    report
      .split(/\n\s*\n/)
      .filter((event) => event.startsWith("KeyPress event"))
      .map((event) => /XLookupString gives [1-9]\d* bytes: \([0-9a-f ]+\) "(.*)"/.exec(event)?.[1] ?? "")
      .join("");
  return { window, pid: proc.pid!, typed, report: () => report, stop: () => stopProcess(proc) };
}

/** Signs the shell's Main page in as `account` (the page reloads with it). */
export async function signInShell(shell: Shell, account: { token: string; email: string }): Promise<void> {
  await shell.eval(
    "main",
    `localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
     localStorage.setItem("zorv.email", ${JSON.stringify(account.email)});
     setTimeout(() => location.reload(), 50);`,
  );
}
