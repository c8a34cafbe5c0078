// A private PostgreSQL server for tests: Debian's server binaries, a cluster in a temporary
// directory owned by an unprivileged user (as root the server refuses to run, so it runs as
// `nobody`), listening on a free loopback port with a password login. Each service under test
// gets a fresh database in it.
import { execFileSync } from "node:child_process";
import { chownSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { randomBytes } from "node:crypto";

export interface PgCluster {
  port: number;
  user: string;
  password: string;
  dir: string;
}

export function binDir(): string {
  const root = "/usr/lib/postgresql";
  const versions = existsSync(root) ? readdirSync(root).filter((v) => existsSync(path.join(root, v, "bin/initdb"))) : [];
  if (versions.length === 0) throw new Error("PostgreSQL server binaries not found under /usr/lib/postgresql (scripts/install-deps.sh installs them)");
  versions.sort((a, b) => Number(b) - Number(a));
  return path.join(root, versions[0], "bin");
}

const asRoot = process.getuid?.() === 0;

/** Runs a server program as the cluster's owner. */
function runAsOwner(program: string, args: string[], timeout = 60_000): string {
  const bin = path.join(binDir(), program);
  const [cmd, argv] = asRoot ? ["runuser", ["-u", "nobody", "--", bin, ...args]] : [bin, args];
  return execFileSync(cmd, argv, { timeout, stdio: ["ignore", "pipe", "pipe"] }).toString();
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

/**
 * Starts a cluster. `durable: false` (tests) turns fsync off: a killed service process never
 * loses what PostgreSQL acknowledged, and the suites run faster; benchmarks keep the defaults.
 */
export async function startPostgres(opts: { durable?: boolean } = {}): Promise<PgCluster> {
  const dir = mkdtempSync(path.join(tmpdir(), "mirelle-pg-"));
  const password = randomBytes(12).toString("hex");
  const pwfile = path.join(dir, "pw");
  writeFileSync(pwfile, password + "\n", { mode: 0o600 });
  if (asRoot) {
    const uid = Number(execFileSync("id", ["-u", "nobody"]).toString().trim());
    const gid = Number(execFileSync("id", ["-g", "nobody"]).toString().trim());
    chownSync(dir, uid, gid);
    chownSync(pwfile, uid, gid);
  }
  const data = path.join(dir, "data");
  runAsOwner("initdb", ["-D", data, "-U", "mirelle", "--auth=scram-sha-256", `--pwfile=${pwfile}`, "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"]);
  rmSync(pwfile);
  const port = await freePort();
  const settings = [
    `-p ${port}`, `-k ${dir}`, "-c listen_addresses=127.0.0.1", "-c max_connections=200",
    ...(opts.durable ? [] : ["-c fsync=off", "-c synchronous_commit=off", "-c full_page_writes=off"]),
  ].join(" ");
  runAsOwner("pg_ctl", ["-D", data, "-o", settings, "-l", path.join(dir, "server.log"), "-w", "-t", "60", "start"], 90_000);
  return { port, user: "mirelle", password, dir };
}

export function stopPostgres(c: PgCluster): void {
  try {
    runAsOwner("pg_ctl", ["-D", path.join(c.dir, "data"), "-m", "immediate", "-w", "stop"]);
  } finally {
    rmSync(c.dir, { recursive: true, force: true });
  }
}

/** Address of a database in the cluster, without the password (it travels in PGPASSWORD). */
export function databaseUrl(c: PgCluster, name: string): string {
  return `postgresql://${c.user}@127.0.0.1:${c.port}/${name}`;
}

/** Runs SQL in a database of the cluster and returns psql's unaligned output. */
export function psql(c: PgCluster, database: string, sql: string): string {
  return execFileSync(path.join(binDir(), "psql"), ["-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", sql, databaseUrl(c, database)], {
    env: { ...process.env, PGPASSWORD: c.password },
    timeout: 60_000,
  }).toString().trim();
}

let made = 0;
/** A new empty database; the service fills it with its migrations at start. */
export function createDatabase(c: PgCluster, prefix = "svc"): string {
  const name = `${prefix}_${process.pid}_${++made}_${randomBytes(3).toString("hex")}`;
  psql(c, "postgres", `CREATE DATABASE ${name}`);
  return name;
}
