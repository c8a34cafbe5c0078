// The local service the shell started, killed while the user goes on capturing: the shell starts
// it again within seconds, the pages meanwhile say that the local service (not the network) is
// down, and the lines captured while it was down reach it once each, in the order they were made.
//
// The shell starts a local service only at the default address, or (ZORV_START_LOCAL_SERVICE=1)
// at another loopback port: this suite takes a free one, so it runs beside anything on 8733.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { connect, createServer } from "node:net";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { artifactsDir, shellBinary } from "../support/paths";
import { signIn, type RunningService } from "../support/service";
import { makeHome, startDesktop, startShell, until, type Desktop, type Shell, type ShellHome } from "./shell-harness";

const run = promisify(execFile);
let PORT = 0;
let SERVICE_URL = "";
// Long enough to read the texts of the outage, short enough to be back within 5 s.
const RESTART_WAIT_MS = 3000;

let desktop: Desktop;
let home: ShellHome;
let shell: Shell | undefined;
let servicePid = 0;

function portTaken(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(true)));
    socket.once("error", () => resolve(false));
  });
}

const answers = async () => {
  try {
    return (await fetch(`${SERVICE_URL}/api/app-version`)).status === 200;
  } catch {
    return false;
  }
};

function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

const shellEnv = () => ({ ZORV_SERVICE_URL: SERVICE_URL, ZORV_START_LOCAL_SERVICE: "1", ZORV_SERVICE_RESTART_MS: String(RESTART_WAIT_MS) });
const readyLine = () => new RegExp(`^\\[service\\] started .* \\(pid \\d+\\), ready at http://127\\.0\\.0\\.1:${PORT}$`);

beforeAll(async () => {
  PORT = await freePort();
  SERVICE_URL = `http://127.0.0.1:${PORT}`;
  desktop = await startDesktop();
  home = makeHome();
});

afterAll(async () => {
  await shell?.stop();
  // The service outlives the shell on purpose; a test leaves none behind.
  const pid = /\(pid (\d+)\), ready/.exec(shell?.log().filter((l) => l.startsWith("[service] started")).at(-1) ?? "")?.[1];
  for (const p of [servicePid, Number(pid ?? 0)]) {
    try {
      if (p) process.kill(p, "SIGTERM");
    } catch {
      // already gone
    }
  }
  try {
    await until("the port to be free", async () => !(await portTaken(PORT)), 15_000);
  } finally {
    await desktop?.stop();
  }
});

describe("the local service the shell started", () => {
  it("comes back after a kill, the pages name it meanwhile, and the lines queued meanwhile arrive once and in order", async () => {
    shell = await startShell(desktop, home, shellEnv());
    const started = await shell.waitLog(readyLine(), 30_000);
    servicePid = Number(/\(pid (\d+)\)/.exec(started)![1]);
    const dataDir = path.join(home.env.XDG_DATA_HOME, "com.mirelle.app/service");
    const account = await signIn({ url: SERVICE_URL, dataDir } as RunningService);
    await shell.eval("main", `localStorage.setItem("zorv.token", ${JSON.stringify(account.token)});
      localStorage.setItem("zorv.email", ${JSON.stringify(account.email)});
      setTimeout(() => location.reload(), 50);`);
    const cacheKey = JSON.stringify(`zorv.cache.v1:${account.email}`);
    await until("the signed-in Main page's first pull", () => shell!.eval<boolean>("main", `return localStorage.getItem(${cacheKey}) !== null;`), 45_000);

    const killedAt = Date.now();
    process.kill(servicePid, "SIGKILL");
    const lines = [1, 2, 3].map((n) => `while the service was down ${n} ${Date.now().toString(36)}`);
    // What the Capture page sends on Enter, one line after the other.
    for (const line of lines) await shell.eval("capture", `await window.__ZORV_BRIDGE__.emit("zorv:captured", ${JSON.stringify(line)});`);

    const bodyText = () => shell!.eval<string>("main", `return document.body.innerText;`);
    const streamLine = await until("the stream's delivery line to name the local service", async () =>
      (await bodyText()).split("\n").find((l) => l.includes("还没送到服务器") && l.includes("本机服务")), 2_500);
    expect(streamLine).toContain("本机服务没有运行，正在重新启动…");
    expect(streamLine).not.toContain("联网");

    await shell.eval("main", `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "查看").click();`);
    const reasons = await until("the Outbox rows", async () => {
      const got = await shell!.eval<string[]>("main", `return [...document.querySelectorAll(".zorv-outbox__row")].map((r) =>
        r.querySelector(".zorv-outbox__text").textContent + " | " + r.querySelector(".zorv-outbox__reason").textContent);`);
      return got.length === lines.length ? got : undefined;
    }, 2_000);
    // Each row blames the local service, except one being sent at this very moment.
    for (const reason of reasons) expect(reason).toMatch(/ \| (本机服务没有运行，正在重新启动…|等着发送|正在发送…)$/);
    expect(reasons.some((r) => r.endsWith("本机服务没有运行，正在重新启动…"))).toBe(true);
    mkdirSync(artifactsDir, { recursive: true });
    await desktop.x("import", "-window", String((await shell.windows()).main), path.join(artifactsDir, "service-restart-outbox.png"));

    await shell.eval("main", `document.querySelector(".zorv-outbox__close").click();
      [...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === "设置").click();`);
    const syncLine = await until("the Settings sync line", () =>
      shell!.eval<string | null>("main", `return document.querySelector(".zorv-sync-text")?.textContent ?? null;`).then((t) => t ?? undefined), 2_000);
    expect(syncLine).toBe("本机服务没有运行，正在重新启动…这期间看到的是本机缓存。");

    await until("the service to answer again", answers, 10_000);
    expect(Date.now() - killedAt).toBeLessThan(5_000);
    const log = shell.log();
    expect(log).toContain(`[service] ${/started (.*) \(pid/.exec(started)![1]} (pid ${servicePid}) ended (signal 9); starting it again in 3 s`);
    const restarted = await until("the restart's log line", () => shell!.log().filter((l) => readyLine().test(l))[1]);
    servicePid = Number(/\(pid (\d+)\)/.exec(restarted)![1]);

    const delivered = async () => {
      const res = await fetch(`${SERVICE_URL}/api/fragments?limit=2000`, { headers: { authorization: `Bearer ${account.token}` } });
      return ((await res.json()) as Array<{ content: string; ingestedAt: string }>).filter((f) => lines.includes(f.content));
    };
    // Sent as soon as the shell says the service is back, not at the next minute's retry.
    const arrived = await until("the queued lines in the service", async () => {
      const got = await delivered();
      return got.length >= lines.length ? got : undefined;
    }, 15_000);
    await new Promise((r) => setTimeout(r, 1_500));
    const settled = await delivered();
    expect(settled).toHaveLength(lines.length);
    expect([...arrived].sort((a, b) => a.ingestedAt.localeCompare(b.ingestedAt)).map((f) => f.content)).toEqual(lines);

    // Back to what it said before the outage.
    const back = await until("the Settings sync line after the outage", async () => {
      const t = await shell!.eval<string | null>("main", `return document.querySelector(".zorv-sync-text")?.textContent ?? null;`);
      return t && !t.includes("本机服务") ? t : undefined;
    }, 10_000);
    expect(back).toMatch(/^上次同步：/);
  }, 150_000);

  it("is watched by the next start of the shell too, and a stop that was asked for is left alone", async () => {
    // The service outlives the shell; the next start finds it through the pid file it left.
    const before = shell!.log().length;
    // Quit as a user does (the harness's stop would end the whole family, the service included).
    const exited = new Promise((resolve) => shell!.proc.once("exit", resolve));
    await run(shellBinary, ["--quit"], { env: { ...desktop.env, ...home.env }, timeout: 20_000 });
    await exited;
    await shell!.stop();
    expect(await answers()).toBe(true);
    shell = await startShell(desktop, home, shellEnv());
    await shell.waitLog(`[service] it is the one an earlier start of Mirelle started (pid ${servicePid}); watching it`);

    const killedAt = Date.now();
    process.kill(servicePid, "SIGKILL");
    await until("the service to answer again", answers, 10_000);
    expect(Date.now() - killedAt).toBeLessThan(5_000);
    const lines = shell.log().slice(before);
    // Not a child of this shell: how it ended is not known, and that it did not say "stopped" is enough.
    expect(lines.some((l) => l.endsWith(`mirelle-service (pid ${servicePid}) ended (how is not known); starting it again in 3 s`))).toBe(true);
    const restarted = await until("the restart's log line", () => shell!.log().slice(before).find((l) => readyLine().test(l)));
    servicePid = Number(/\(pid (\d+)\)/.exec(restarted)![1]);

    // SIGTERM: the service finishes and says it stopped; nobody starts it again.
    process.kill(servicePid, "SIGTERM");
    await shell.waitLog(/^\[service\] .* \(pid \d+\) stopped \(status 0\); not starting it again$/);
    await new Promise((r) => setTimeout(r, RESTART_WAIT_MS + 1_000));
    expect(await answers()).toBe(false);
    servicePid = 0;
  }, 150_000);
});
