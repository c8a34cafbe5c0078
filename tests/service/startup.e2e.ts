// Start-up refusals: a port that is already taken and a data directory that another service
// holds stop the service with one clear line, and `./mirelle run` reports them instead of going on.
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { repoRoot, serviceBinary } from "../support/paths";
import { startService, type RunningService } from "../support/service";
import { call, codeLogin } from "./http";

interface Ended {
  code: number | null;
  stdout: string;
  stderr: string;
  /** True when the process was still running after the limit and had to be killed. */
  timedOut: boolean;
}

/** Runs a command to its end, or kills it after `limitMs` (a service that started would run on). */
function runToEnd(cmd: string, args: string[], env: NodeJS.ProcessEnv, limitMs = 20_000): Promise<Ended> {
  return new Promise((resolve) => {
    const proc = spawn(cmd, args, { cwd: repoRoot, env, stdio: ["ignore", "pipe", "pipe"], detached: true });
    let stdout = "";
    let stderr = "";
    let timedOut = false;
    proc.stdout!.on("data", (c: Buffer) => (stdout += c.toString()));
    proc.stderr!.on("data", (c: Buffer) => (stderr += c.toString()));
    const timer = setTimeout(() => {
      timedOut = true;
      process.kill(-proc.pid!, "SIGKILL"); // the whole group: run.sh and whatever it started
    }, limitMs);
    proc.on("exit", (code) => {
      clearTimeout(timer);
      // Let the pipes drain before reading them.
      setTimeout(() => resolve({ code, stdout, stderr, timedOut }), 100);
    });
  });
}

const tempDir = (prefix: string) => mkdtempSync(path.join(tmpdir(), prefix));

/** A loopback port that nothing listens on right now. */
async function freePort(): Promise<number> {
  const s = createServer();
  await new Promise<void>((r) => s.listen(0, "127.0.0.1", r));
  const port = (s.address() as { port: number }).port;
  await new Promise<void>((r) => s.close(() => r()));
  return port;
}

let first: RunningService;
let token = "";
let otherProgram: Server;
let otherProgramPort = 0;

beforeAll(async () => {
  first = await startService();
  token = await codeLogin(first, "startup@example.com");
  otherProgram = createServer();
  await new Promise<void>((r) => otherProgram.listen(0, "127.0.0.1", r));
  otherProgramPort = (otherProgram.address() as { port: number }).port;
});
afterAll(async () => {
  await first?.stop();
  await new Promise<void>((r) => otherProgram?.close(() => r()));
});

describe("the service refuses to start", () => {
  const cases: { name: string; args: () => string[]; says: () => string }[] = [
    {
      name: "on a port another service listens on",
      args: () => ["--port", String(first.port), "--data-dir", tempDir("mirelle-second-")],
      says: () => `port ${first.port}`,
    },
    {
      name: "on a port another program listens on",
      args: () => ["--port", String(otherProgramPort), "--data-dir", tempDir("mirelle-second-")],
      says: () => `port ${otherProgramPort}`,
    },
    {
      name: "on a data directory another service holds",
      args: () => ["--port", "0", "--data-dir", first.dataDir],
      says: () => first.dataDir,
    },
  ];

  it.each(cases)("$name, with one line and a non-zero exit", async ({ args, says }) => {
    const ended = await runToEnd(serviceBinary, args(), process.env);
    expect(ended.timedOut, ended.stdout + ended.stderr).toBe(false);
    expect(ended.code).not.toBe(0);
    expect(ended.stdout).not.toContain("listening on");
    const line = ended.stderr.trim();
    expect(line.split("\n")).toHaveLength(1);
    expect(line).toMatch(/^mirelle-service: /);
    expect(line).toContain(says());
  });

  it("leaves the running service untouched", async () => {
    const res = await call(first, "GET", "/api/fragments?limit=10", { token });
    expect(res.status).toBe(200);
  });

  it("lets a new service take a directory whose holder was killed", async () => {
    const dataDir = tempDir("mirelle-killed-");
    const holder = await startService({ dataDir });
    await holder.kill();
    const next = await startService({ dataDir });
    await next.stop();
  });
});

describe("./mirelle run", () => {
  const runEnv = (port: number, dataDir: string): NodeJS.ProcessEnv => {
    const env: NodeJS.ProcessEnv = { ...process.env, ZORV_SERVICE_PORT: String(port), ZORV_SERVICE_DATA_DIR: dataDir };
    // No display: a run that went on would print the browser version's address and keep serving.
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    delete env.ZORV_SERVICE_URL;
    return env;
  };

  const cases: { name: string; env: () => Promise<NodeJS.ProcessEnv>; says: () => string }[] = [
    {
      name: "the port is taken",
      env: async () => runEnv(first.port, tempDir("mirelle-run-")),
      says: () => `port ${first.port}`,
    },
    {
      name: "the data directory is in use",
      env: async () => runEnv(await freePort(), first.dataDir),
      says: () => first.dataDir,
    },
  ];

  it.each(cases)("stops with the service's reason when $name", async ({ env, says }) => {
    const ended = await runToEnd("bash", ["scripts/run.sh"], await env());
    expect(ended.timedOut, ended.stdout + ended.stderr).toBe(false);
    expect(ended.code).not.toBe(0);
    expect(ended.stdout).not.toContain("Open the browser version");
    expect(ended.stderr).toContain(says());
    expect(ended.stderr).toContain("The local service did not start");
  });
});

describe("the command line", () => {
  const refusals: [string[], string][] = [
    [["--port"], "--port needs a value"],
    [["--port", "abc"], "bad port abc"],
    [["--port", "65536"], "bad port 65536"],
    [["--bogus"], "unknown argument --bogus"],
    [["stray"], "unknown argument stray"],
    [["--threads", "2"], "--threads takes a number from 4 to 4096, not 2"],
    [["--smtp-password", "x"], "--smtp-password is not taken on the command line"],
    [["--trusted-proxy", "nope"], "--trusted-proxy takes an IP address, not nope"],
    [["migrate", "--bogus"], "unknown argument --bogus"],
    [["migrate"], "migrate needs --database"],
  ];

  it.each(refusals)("refuses %j with its reason and the usage line", async (args, reason) => {
    const ended = await runToEnd(serviceBinary, args, process.env);
    expect(ended.code).toBe(2);
    expect(ended.stderr).toContain(`mirelle-service: ${reason}`);
    expect(ended.stderr).toMatch(/^usage: mirelle-service /m);
  });

  it("prints the data directory it would use, which the environment moves", async () => {
    const home = tempDir("mirelle-home-");
    const base = { ...process.env, HOME: home, XDG_DATA_HOME: "", ZORV_SERVICE_DATA_DIR: "" };
    const plain = await runToEnd(serviceBinary, ["--print-default-data-dir"], base);
    expect([plain.code, plain.stdout]).toEqual([0, `${home}/.local/share/com.mirelle.app/service\n`]);
    const moved = await runToEnd(serviceBinary, ["--print-default-data-dir"], { ...base, ZORV_SERVICE_DATA_DIR: "/srv/notes" });
    expect(moved.stdout).toBe("/srv/notes\n");
  });
});
