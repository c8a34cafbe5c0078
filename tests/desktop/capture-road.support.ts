// A desktop session for the capture road: Xvfb with openbox, another X client that holds the
// focus, the real shell with its own home, and the account's credentials in the shell's web storage.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { shellBinary } from "../support/paths";
import { signIn, startService, type RunningService } from "../support/service";

const run = promisify(execFile);

export async function until<T>(what: string, probe: () => Promise<T | undefined | false> | T | undefined | false, timeoutMs = 15_000, everyMs = 50): Promise<T> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value as T;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

function stopProcess(proc: ChildProcess | undefined, signal: NodeJS.Signals = "SIGTERM"): Promise<void> {
  if (!proc || proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => proc.kill("SIGKILL"), 5_000);
    proc.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    proc.kill(signal);
  });
}

export interface XSession {
  display: string;
  env: NodeJS.ProcessEnv;
  xdotool(...args: string[]): Promise<string>;
  activeWindow(): Promise<string | undefined>;
  windowPid(id: string): Promise<number | undefined>;
  isViewable(id: string): Promise<boolean>;
  /** Saves what the screen shows inside a window as a PNG file. */
  screenshot(id: string, file: string): Promise<void>;
  stop(): Promise<void>;
}

/** Xvfb on a free display with openbox managing it. */
export async function startX(): Promise<XSession> {
  let n = 90 + Math.floor(Math.random() * 100);
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
  const display = `:${n}`;
  // Xvfb keeps its screen in an XWD file there, which makes screenshots possible without extra tools.
  const fbdir = mkdtempSync(path.join(tmpdir(), "mirelle-xvfb-"));
  const xvfb = spawn("Xvfb", [display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-fbdir", fbdir], { stdio: "ignore" });
  await until("Xvfb", () => existsSync(`/tmp/.X11-unix/X${n}`));
  const env = { ...process.env, DISPLAY: display };
  const wm = spawn("openbox", [], { env, stdio: "ignore" });
  const xdotool = async (...args: string[]) => (await run("xdotool", args, { env })).stdout.trim();
  await until("openbox", async () => {
    try {
      await run("wmctrl", ["-m"], { env });
      return true;
    } catch {
      return false;
    }
  });
  return {
    display,
    env,
    xdotool,
    async activeWindow() {
      try {
        return await xdotool("getactivewindow");
      } catch {
        return undefined;
      }
    },
    async windowPid(id) {
      try {
        return Number(await xdotool("getwindowpid", id));
      } catch {
        return undefined;
      }
    },
    async isViewable(id) {
      try {
        const { stdout } = await run("xwininfo", ["-id", id], { env });
        return /Map State: IsViewable/.test(stdout);
      } catch {
        return false;
      }
    },
    async screenshot(id, file) {
      const geo = Object.fromEntries(
        (await xdotool("getwindowgeometry", "--shell", id)).split("\n").map((l) => l.split("=") as [string, string]),
      );
      const screen = readXwd(path.join(fbdir, "Xvfb_screen0"));
      writeFileSync(file, encodePng(crop(screen, Number(geo.X), Number(geo.Y), Number(geo.WIDTH), Number(geo.HEIGHT))));
    },
    async stop() {
      await stopProcess(wm);
      await stopProcess(xvfb);
    },
  };
}

interface Rgb {
  width: number;
  height: number;
  /** Three bytes per pixel, row after row. */
  pixels: Buffer;
}

/** The 24-bit TrueColor screen Xvfb writes: 32 bits per pixel, blue first. */
function readXwd(file: string): Rgb {
  const data = readFileSync(file);
  const field = (i: number) => data.readUInt32BE(i * 4);
  const [headerSize, width, height, bitsPerPixel, bytesPerLine, ncolors] = [field(0), field(4), field(5), field(11), field(12), field(19)];
  if (bitsPerPixel !== 32) throw new Error(`unexpected XWD depth ${bitsPerPixel}`);
  const start = headerSize + ncolors * 12;
  const pixels = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = start + y * bytesPerLine + x * 4;
      const to = (y * width + x) * 3;
      pixels[to] = data[from + 2];
      pixels[to + 1] = data[from + 1];
      pixels[to + 2] = data[from];
    }
  }
  return { width, height, pixels };
}

function crop(image: Rgb, left: number, top: number, width: number, height: number): Rgb {
  const pixels = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    image.pixels.copy(pixels, y * width * 3, ((top + y) * image.width + left) * 3, ((top + y) * image.width + left + width) * 3);
  }
  return { width, height, pixels };
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf: Buffer): number {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function encodePng(image: Rgb): Buffer {
  const chunk = (type: string, body: Buffer) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, "ascii");
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(image.width, 0);
  ihdr.writeUInt32BE(image.height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const rows = Buffer.alloc((image.width * 3 + 1) * image.height);
  for (let y = 0; y < image.height; y++) {
    image.pixels.copy(rows, y * (image.width * 3 + 1) + 1, y * image.width * 3, (y + 1) * image.width * 3);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Another application that has the keyboard focus before the hotkey: a plain xev window. */
export interface OtherClient {
  window: string;
  focus(): Promise<void>;
  stop(): Promise<void>;
}

export async function startOtherClient(x: XSession): Promise<OtherClient> {
  const name = `other-client-${process.pid}`;
  const proc = spawn("xev", ["-name", name, "-geometry", "400x300+40+40"], { env: x.env, stdio: "ignore" });
  const window = await until("the other client's window", async () => {
    try {
      return (await x.xdotool("search", "--onlyvisible", "--name", `^${name}$`)).split("\n")[0] || undefined;
    } catch {
      return undefined;
    }
  });
  return {
    window,
    async focus() {
      await x.xdotool("windowactivate", "--sync", window);
      await until("focus on the other client", async () => (await x.activeWindow()) === window);
    },
    stop: () => stopProcess(proc),
  };
}

export interface ShellHome {
  root: string;
  env: Record<string, string>;
}

export function makeShellHome(serviceUrl: string): ShellHome {
  const root = mkdtempSync(path.join(tmpdir(), "mirelle-home-"));
  const dir = (name: string) => {
    const p = path.join(root, name);
    mkdirSync(p, { recursive: true });
    return p;
  };
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: dir(".config"),
    XDG_DATA_HOME: dir(".local/share"),
    XDG_STATE_HOME: dir(".local/state"),
    XDG_CACHE_HOME: dir(".cache"),
    ZORV_SERVICE_URL: serviceUrl,
  };
  return { root, env };
}

export interface RunningShell {
  pid: number;
  output(): string;
  stop(): Promise<void>;
}

export async function startShell(x: XSession, home: ShellHome): Promise<RunningShell> {
  let log = "";
  const proc = spawn(shellBinary, [], { env: { ...x.env, ...home.env }, stdio: ["ignore", "pipe", "pipe"] });
  proc.stdout!.on("data", (c: Buffer) => (log += c.toString()));
  proc.stderr!.on("data", (c: Buffer) => (log += c.toString()));
  // The Main window is the shell's first visible window.
  await until(
    "the shell's Main window",
    async () => {
      if (proc.exitCode !== null) throw new Error(`shell exited early:\n${log}`);
      try {
        return (await x.xdotool("search", "--onlyvisible", "--pid", String(proc.pid))) || undefined;
      } catch {
        return undefined;
      }
    },
    30_000,
    100,
  );
  return { pid: proc.pid!, output: () => log, stop: () => stopProcess(proc) };
}

/** The localStorage file of the app origin (WebKit names it after the origin), once the pages wrote one. */
export function localStorageFile(home: ShellHome): string | undefined {
  const file = readdirSync(home.env.XDG_DATA_HOME, { recursive: true, encoding: "utf8" }).find(
    (f) => path.basename(f) === "mirelle_app_0.localstorage",
  );
  return file && path.join(home.env.XDG_DATA_HOME, file);
}

/**
 * Writes keys into WebKit's localStorage file of the app origin while the shell is stopped.
 * WebKit keeps one SQLite table per origin, values as UTF-16 text.
 */
export async function seedWebStorage(file: string, entries: Record<string, string>): Promise<void> {
  const utf16 = (s: string) => Buffer.from(s, "utf16le").toString("hex");
  const sql = Object.entries(entries)
    .map(([k, v]) => `INSERT OR REPLACE INTO ItemTable (key, value) VALUES ('${k.replace(/'/g, "''")}', X'${utf16(v)}');`)
    .join("\n");
  await run("sqlite3", [file, sql]);
}

/** True while some process (WebKit's storage process outlives the shell briefly) has the file open. */
async function fileInUse(file: string): Promise<boolean> {
  try {
    await run("fuser", ["-s", file]);
    return true;
  } catch {
    return false;
  }
}

export async function readWebStorage(file: string, key: string): Promise<string | undefined> {
  let hex: string;
  try {
    hex = (await run("sqlite3", [file, `SELECT hex(value) FROM ItemTable WHERE key = '${key.replace(/'/g, "''")}';`])).stdout.trim();
  } catch {
    return undefined; // WebKit has made the file but not yet its table
  }
  return hex ? Buffer.from(hex, "hex").toString("utf16le") : undefined;
}

/** The service's fragments for a bearer token. */
export async function listFragments(serviceUrl: string, token: string): Promise<Array<{ id: string; content: string; channel: string }>> {
  const res = await fetch(`${serviceUrl}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${token}` } });
  if (!res.ok) throw new Error(`GET /api/fragments: ${res.status}`);
  return res.json();
}

export interface CaptureRoad {
  service: RunningService;
  token: string;
  x: XSession;
  home: ShellHome;
  shell: RunningShell;
  other: OtherClient;
  /** Hotkey from the other client; resolves to the Capture window once it has the focus. */
  showCapture(): Promise<string>;
  /** Hotkey from the other client, type the line, Enter, wait for the window to hide and the focus to return. */
  captureFromOtherClient(line: string, opts?: { screenshot?: string }): Promise<void>;
  fragmentsWith(match: (content: string) => boolean): ReturnType<typeof listFragments>;
  stop(): Promise<void>;
}

/**
 * The whole road: the local service with a signed-in account, Xvfb and openbox, the shell with
 * that account in its web storage, and another client holding the focus.
 */
export async function startCaptureRoad(): Promise<CaptureRoad> {
  const service = await startService();
  const account = await signIn(service);
  const x = await startX();
  const home = makeShellHome(service.url);

  // First start: the Main page creates its web storage (device id). Then, with the shell stopped,
  // the account goes into that storage as the login page leaves it: token and account label.
  let shell = await startShell(x, home);
  const file = await until("the pages' web storage", () => localStorageFile(home), 30_000, 200);
  await until("the device id in web storage", async () => (await readWebStorage(file, "zorv.device")) || undefined, 30_000, 200);
  await shell.stop();
  await until("WebKit to let go of the web storage", async () => !(await fileInUse(file)), 15_000, 100);
  await seedWebStorage(file, { "zorv.token": account.token, "zorv.email": account.email });
  shell = await startShell(x, home);
  const other = await startOtherClient(x);
  // Signed in, the Main page pulls from the service at start and caches what it got under the
  // account's label; by then its `zorv:captured` listener is in place.
  await until("the signed-in Main page's first pull", async () => (await readWebStorage(file, `zorv.cache.v1:${account.email}`)) !== undefined, 30_000, 200);

  const road: CaptureRoad = {
    service,
    token: account.token,
    x,
    home,
    shell,
    other,
    async showCapture() {
      await other.focus();
      await x.xdotool("key", "super+shift+space");
      return until("the Capture window to take the focus", async () => {
        const id = await x.activeWindow();
        return id && id !== other.window && (await x.windowPid(id)) === shell.pid ? id : undefined;
      });
    },
    async captureFromOtherClient(line, opts = {}) {
      const capture = await road.showCapture();
      // The page selects its field 80 ms after it is shown.
      await new Promise((r) => setTimeout(r, 400));
      await x.xdotool("type", "--delay", "30", line);
      if (opts.screenshot) {
        await new Promise((r) => setTimeout(r, 300));
        await x.screenshot(capture, opts.screenshot);
      }
      await x.xdotool("key", "Return");
      await until("focus back on the other client", async () => (await x.activeWindow()) === other.window, 15_000);
      await until("the Capture window to hide", async () => !(await x.isViewable(capture)));
    },
    async fragmentsWith(match) {
      return (await listFragments(service.url, account.token)).filter((f) => match(f.content));
    },
    async stop() {
      await other.stop();
      await shell.stop();
      await x.stop();
      await service.stop();
    },
  };
  return road;
}
