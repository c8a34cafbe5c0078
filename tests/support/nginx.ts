// Debian's nginx in front of service instances on loopback, with the repository's site file
// deploy/nginx/mirelle.conf and a certificate made for 127.0.0.1; used by the proxy suite and bench.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { repoRoot } from "./paths";

export interface RunningNginx {
  port: number;
  /** The site's origin, as the browser writes it. */
  origin: string;
  log(): string;
  stop(): Promise<void>;
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const port = (s.address() as { port: number }).port;
      s.close(() => resolve(port));
    });
  });
}

/** The repository's site file with only this machine's values put in; each must be found once. */
export function siteConfig(port: number, upstreams: number[], cert: string, key: string): string {
  let conf = readFileSync(path.join(repoRoot, "deploy/nginx/mirelle.conf"), "utf8");
  const swaps: [string, string][] = [
    ["listen 443 ssl http2;", `listen 127.0.0.1:${port} ssl http2;`],
    ["server_name notes.example.org;", "server_name 127.0.0.1;"],
    ["server 127.0.0.1:8733 ", `server 127.0.0.1:${upstreams[0]} `],
    ["server 127.0.0.1:8734 ", `server 127.0.0.1:${upstreams[1]} `],
    ["/etc/letsencrypt/live/notes.example.org/fullchain.pem", cert],
    ["/etc/letsencrypt/live/notes.example.org/privkey.pem", key],
  ];
  for (const [from, to] of swaps) {
    const found = conf.split(from).length - 1;
    if (found !== 1) throw new Error(`deploy/nginx/mirelle.conf holds "${from}" ${found} times, not once`);
    conf = conf.replace(from, to);
  }
  return conf;
}

/** The port must be free; the upstreams are the instances' ports. */
export async function startNginx(port: number, upstreams: number[], workers = 2): Promise<RunningNginx> {
  const dir = mkdtempSync(path.join(tmpdir(), "mirelle-nginx-"));
  const cert = path.join(dir, "cert.pem");
  const key = path.join(dir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert], { stdio: "ignore" });
  writeFileSync(path.join(dir, "mirelle.conf"), siteConfig(port, upstreams, cert, key));
  // Started as root, nginx's workers run as an unprivileged user; their temporary files live here.
  const temp = path.join(dir, "temp");
  mkdirSync(temp);
  chmodSync(dir, 0o755);
  chmodSync(temp, 0o777);
  writeFileSync(
    path.join(dir, "nginx.conf"),
    [
      `worker_processes ${workers};`,
      `pid ${dir}/nginx.pid;`,
      `error_log ${dir}/error.log warn;`,
      "events { worker_connections 4096; }",
      "http {",
      "  include /etc/nginx/mime.types;",
      "  access_log off;",
      ...["client_body", "proxy", "fastcgi", "uwsgi", "scgi"].map((t) => `  ${t}_temp_path ${temp}/${t};`),
      `  include ${dir}/mirelle.conf;`,
      "}",
    ].join("\n"),
  );
  const args = ["-p", dir, "-c", path.join(dir, "nginx.conf")];
  execFileSync("nginx", [...args, "-t"], { stdio: "pipe" });
  let log = "";
  const proc: ChildProcess = spawn("nginx", [...args, "-g", "daemon off;"], { stdio: ["ignore", "pipe", "pipe"] });
  proc.stderr!.on("data", (c: Buffer) => (log += c.toString()));
  for (let i = 0; ; i++) {
    const up = await new Promise<boolean>((resolve) => {
      const s = connect({ host: "127.0.0.1", port }, () => (s.destroy(), resolve(true)));
      s.on("error", () => resolve(false));
    });
    if (up) break;
    if (i > 100 || proc.exitCode !== null) throw new Error(`nginx did not start: ${log}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    port,
    origin: `https://127.0.0.1:${port}`,
    log: () => log + readFileSync(path.join(dir, "error.log"), "utf8"),
    stop: () =>
      new Promise<void>((resolve) => {
        const done = () => (rmSync(dir, { recursive: true, force: true }), resolve());
        if (proc.exitCode !== null) return done();
        proc.once("exit", done);
        proc.kill("SIGTERM");
      }),
  };
}
