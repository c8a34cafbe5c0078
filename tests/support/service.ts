// Starts the real local service on a free loopback port with a temporary data directory.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { inject } from "vitest";
import { serviceBinary, webDist } from "./paths";
import { createDatabase, databaseUrl, type PgCluster } from "./postgres";
import { onPostgres, testSetting } from "./testSettings";

export interface RunningService {
  url: string;
  port: number;
  dataDir: string;
  /** The PostgreSQL address the service stores in, when not its SQLite file. */
  database?: string;
  /** Graceful stop (SIGTERM) and wait. */
  stop(): Promise<void>;
  /** Hard kill (SIGKILL) and wait. */
  kill(): Promise<void>;
  /** Start again on the same port and data directory. */
  start(): Promise<void>;
  /** Freezes (SIGSTOP) or thaws (SIGCONT) the running process. */
  freeze(frozen: boolean): void;
  output(): string;
}

/** The test run's PostgreSQL server (tests/support/postgres-setup.ts); throws when none was started. */
export function testPostgres(): PgCluster {
  const c = inject("postgres");
  if (!c) throw new Error("no PostgreSQL server for this run (see tests/support/postgres-setup.ts)");
  return c;
}

/**
 * Starts the service. With `database` it stores in that PostgreSQL address; without, in its
 * SQLite file, unless ZORV_TEST_DATABASE=postgresql asks for a PostgreSQL database: a fresh
 * one, or the existing one named by ZORV_TEST_DATABASE_NAME. `sqliteOnly` keeps the SQLite file whatever the run asks.
 */
export async function startService(
  opts: { dataDir?: string; port?: number; env?: Record<string, string>; args?: string[]; database?: string; sqliteOnly?: boolean } = {},
): Promise<RunningService> {
  const dataDir = opts.dataDir ?? mkdtempSync(path.join(tmpdir(), "mirelle-svc-"));
  let database = opts.database;
  let pgEnv: Record<string, string> = {};
  if (!database && !opts.sqliteOnly && onPostgres())
    database = databaseUrl(testPostgres(), testSetting("TEST_DATABASE_NAME") ?? createDatabase(testPostgres()));
  if (database && !opts.env?.PGPASSWORD) pgEnv = { PGPASSWORD: testPostgres().password };
  const dbArgs = database ? ["--database", database] : [];
  let port = opts.port ?? 0;
  let child: ChildProcess | undefined;
  let log = "";

  const launch = () =>
    new Promise<void>((resolve, reject) => {
      const proc = spawn(serviceBinary, ["--port", String(port), "--data-dir", dataDir, "--web-root", webDist, ...dbArgs, ...(opts.args ?? [])], {
        env: { ...process.env, ...pgEnv, ...opts.env },
        stdio: ["ignore", "pipe", "pipe"],
      });
      child = proc;
      const timer = setTimeout(() => reject(new Error(`service did not start:\n${log}`)), 15_000);
      const onData = (chunk: Buffer) => {
        log += chunk.toString();
        const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log);
        if (m && port === 0) port = Number(m[1]);
        if (m) {
          clearTimeout(timer);
          resolve();
        }
      };
      proc.stdout!.on("data", onData);
      proc.stderr!.on("data", (c: Buffer) => (log += c.toString()));
      proc.on("exit", (code) => {
        clearTimeout(timer);
        if (child === proc) child = undefined;
        reject(new Error(`service exited with ${code}:\n${log}`));
      });
    });

  // A service that ignores SIGTERM for 10 s is killed, so one stuck stop cannot hang a whole suite.
  const end = async (signal: NodeJS.Signals) => {
    const proc = child;
    if (!proc) return;
    await new Promise<void>((resolve) => {
      const force = setTimeout(() => {
        log += `\n[test] no exit 10 s after ${signal}; sending SIGKILL\n`;
        proc.kill("SIGKILL");
      }, 10_000);
      proc.once("exit", () => {
        clearTimeout(force);
        resolve();
      });
      proc.kill(signal);
    });
  };

  await launch();
  return {
    get url() {
      return `http://127.0.0.1:${port}`;
    },
    get port() {
      return port;
    },
    dataDir,
    database,
    stop: () => end("SIGTERM"),
    kill: () => end("SIGKILL"),
    start: launch,
    freeze: (frozen) => void child?.kill(frozen ? "SIGSTOP" : "SIGCONT"),
    output: () => log,
  };
}

/**
 * The newest code the service issued for `target` (phone digits or e-mail).
 * The code file holds one line per code: ISO time, purpose, target, code, separated by tabs
 * (a notice of an account change has purpose "notice" and its words in place of the code).
 */
export function latestCode(dataDir: string, target: string): string {
  const file = path.join(dataDir, "codes.log");
  if (!existsSync(file)) throw new Error("no code file yet");
  const lines = readFileSync(file, "utf8").trim().split("\n").reverse();
  for (const line of lines) {
    const [, purpose, to, code] = line.split("\t");
    if (to === target && purpose !== "notice") return code; // notices carry words, not a code
  }
  throw new Error(`no code for ${target}`);
}

/** Signs in by e-mail code through the HTTP API and returns the bearer token. */
export async function signIn(service: RunningService, email = `user${Date.now()}@example.com`): Promise<{ token: string; email: string }> {
  const post = async (p: string, body: unknown) => {
    const res = await fetch(service.url + p, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${p}: ${res.status} ${JSON.stringify(json)}`);
    return json;
  };
  await post("/api/auth/code", { kind: "email", target: email, purpose: "login" });
  const code = latestCode(service.dataDir, email);
  const out = await post("/api/auth/login-code", {
    kind: "email", target: email, code, agree: true, deviceId: "web-test", deviceName: "Web",
  });
  return { token: out.token.token, email };
}

/** A JSON request as the account holding `token`; a failed status throws with the answer. */
export async function asAccount(service: RunningService, token: string, method: string, p: string, body?: unknown): Promise<any> {
  const res = await fetch(service.url + p, {
    method,
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${p}: ${res.status} ${await res.text()}`);
  return res.json();
}
