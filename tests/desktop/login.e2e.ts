// The way in through the real Main window: the shell under Xvfb, a new user signing in by phone
// code with real keystrokes, and the first pull landing in the desktop shell.
import { spawn, type ChildProcess } from "node:child_process";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { artifactsDir, shellBinary } from "../support/paths";
import { latestCode, startService, type RunningService } from "../support/service";
import { startDisplay, waitFor, type XDisplay } from "./login-x11";

const SEAL: [number, number, number] = [0xa6, 0x3d, 0x2f];

let service: RunningService;
let x: XDisplay;
let shell: ChildProcess | undefined;
let shellLog = "";
const home = mkdtempSync(path.join(tmpdir(), "mirelle-home-"));
const dataHome = path.join(home, ".local/share");

beforeAll(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  service = await startService();
  x = await startDisplay();
  shell = spawn(shellBinary, [], {
    env: {
      ...process.env,
      DISPLAY: x.display,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      XDG_DATA_HOME: dataHome,
      XDG_STATE_HOME: path.join(home, ".local/state"),
      ZORV_SERVICE_URL: service.url,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  shell.stdout!.on("data", (c: Buffer) => (shellLog += c.toString()));
  shell.stderr!.on("data", (c: Buffer) => (shellLog += c.toString()));
});

afterAll(async () => {
  if (shell && shell.exitCode === null) {
    await new Promise<void>((resolve) => {
      shell!.once("exit", () => resolve());
      shell!.kill("SIGTERM");
    });
  }
  await x?.stop();
  await service?.stop();
});

/** Keys in the shell's persistent page storage (WebKit writes it to disk shortly after a change). */
function storedKeys(): string[] {
  const dir = path.join(dataHome, "com.mirelle.app");
  if (!existsSync(dir)) return [];
  const files: string[] = [];
  const walk = (d: string) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith(".localstorage")) files.push(p);
    }
  };
  walk(dir);
  return files.flatMap((f) => {
    try {
      return execFileSync("sqlite3", [f, "SELECT key FROM ItemTable"], { encoding: "utf8" }).split("\n").filter(Boolean);
    } catch {
      return [];
    }
  });
}

describe("desktop login", () => {
  it("a new user signs in by phone code in the Main window and lands in the desktop shell", async () => {
    let win = "";
    await waitFor(async () => {
      win = await x.xdotool("search", "--onlyvisible", "--name", "^Mirelle$").catch(() => "");
      return Boolean(win);
    }, `the Main window (shell output: ${shellLog})`, 30_000);
    const main = win.split("\n")[0];
    await x.xdotool("windowactivate", "--sync", main);
    // The Login page is on screen once its seal-red "登录" button is painted; the phone field has
    // the focus from then on.
    await waitFor(() => x.countPixels(SEAL) > 5000, "the Login page on screen", 60_000);
    x.screenshot(path.join(artifactsDir, "desktop-login.png"));

    const phone = "137" + String(Date.now()).slice(-8);
    await x.xdotool("type", "--delay", "40", phone);
    // Phone field → code field → "获取验证码".
    await x.xdotool("key", "--delay", "120", "Tab", "Tab", "Return");
    let code = "";
    await waitFor(() => {
      try {
        code = latestCode(service.dataDir, phone);
        return true;
      } catch {
        return false;
      }
    }, "the SMS code");
    // The page moves the focus to the code field once the service has answered, just after it wrote the code.
    await new Promise((r) => setTimeout(r, 1000));
    await x.xdotool("type", "--delay", "40", code);
    // Past the counting-down button to "登录", the e-mail link and the agreement; tick it; back to "登录".
    await x.xdotool("key", "--delay", "120", "Tab", "Tab", "Tab", "space", "shift+Tab", "shift+Tab", "Return");

    await waitFor(() => storedKeys().includes(`zorv.cache.v1:+86${phone}`), "the first pull's cache", 30_000);
    expect(storedKeys()).toEqual(expect.arrayContaining(["zorv.token", "zorv.email", "zorv.syncState"]));
    await waitFor(() => x.countPixels(SEAL) < 5000, "the Login page to leave the screen", 30_000);
    await new Promise((r) => setTimeout(r, 1000));
    x.screenshot(path.join(artifactsDir, "desktop-shell.png"));

    // The service knows this device as the desktop client.
    const sessions = await signedInSessions(phone);
    expect(sessions.map((s) => s.deviceName)).toContain("Mac");
  });
});

async function signedInSessions(phone: string): Promise<{ deviceName?: string }[]> {
  const post = (p: string, body: unknown) =>
    fetch(service.url + p, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
  await post("/api/auth/code", { kind: "phone", target: phone, purpose: "login" });
  const res = await post("/api/auth/login-code", {
    kind: "phone", target: phone, code: latestCode(service.dataDir, phone), agree: true, deviceId: "web-check", deviceName: "Web",
  });
  const { token } = (await res.json()).token;
  const list = await fetch(service.url + "/api/me/sessions", { headers: { authorization: `Bearer ${token}` } });
  return list.json();
}
