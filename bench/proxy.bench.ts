// Captures through nginx (deploy/nginx/mirelle.conf, TLS) in front of two service instances on one
// PostgreSQL database with its durable defaults: wrk posts numbered captures of one account with
// 16 and then 64 connections, and prints captures per second, latency percentiles and the
// answers that were not 201. BENCH_SERVICES names the binaries to compare ("label=path,…").
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { it } from "vitest";
import { freePort, startNginx } from "../tests/support/nginx";
import { createDatabase, databaseUrl, startPostgres, stopPostgres } from "../tests/support/postgres";
import { webDist } from "../tests/support/paths";

const SECONDS = Number(process.env.BENCH_SECONDS ?? 15);
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const print = (line: string) => process.stdout.write(`proxy ${line}\n`);

interface Instance { port: number; proc: ChildProcess; dataDir: string; }

async function startInstance(binary: string, database: string, password: string, extra: string[]): Promise<Instance> {
  const port = await freePort();
  const dataDir = mkdtempSync(path.join(tmpdir(), "mirelle-bench-svc-"));
  const proc = spawn(binary, ["--port", String(port), "--data-dir", dataDir, "--database", database, "--web-root", webDist, ...extra], {
    env: { ...process.env, PGPASSWORD: password },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  await new Promise<void>((resolve, reject) => {
    proc.stdout!.on("data", (c: Buffer) => ((out += c.toString()), out.includes("listening on") && resolve()));
    proc.stderr!.on("data", (c: Buffer) => (out += c.toString()));
    proc.once("exit", (code) => reject(new Error(`${binary} exited with ${code}: ${out}`)));
  });
  return { port, proc, dataDir };
}

const stopInstance = (i: Instance) => new Promise<void>((resolve) => (i.proc.once("exit", () => resolve()), i.proc.kill("SIGTERM")));

async function signIn(site: string, dataDir: string): Promise<string> {
  const email = `bench-${Date.now()}@example.com`;
  const post = async (p: string, body: unknown) => {
    const out = execFileSync("curl", ["-sk", "-X", "POST", "-H", "content-type: application/json", "-d", JSON.stringify(body), site + p]).toString();
    return JSON.parse(out);
  };
  await post("/api/auth/code", { kind: "email", target: email, purpose: "login" });
  // The instance that took the request wrote the code; either may have.
  const code = [dataDir, ...extraCodeDirs].map((d) => { try { return readFileSync(path.join(d, "codes.log"), "utf8"); } catch { return ""; } })
    .join("\n").split("\n").filter((l) => l.split("\t")[2] === email).map((l) => l.split("\t")[3]).pop();
  const answer = await post("/api/auth/login-code", { kind: "email", target: email, code, agree: true, deviceId: "bench", deviceName: "Bench" });
  return answer.token.token;
}
let extraCodeDirs: string[] = [];

function wrkScript(token: string, run: string): string {
  const file = path.join(mkdtempSync(path.join(tmpdir(), "mirelle-wrk-")), "capture.lua");
  writeFileSync(
    file,
    `local threads = {}
function setup(thread) thread:set("tid", #threads + 1); table.insert(threads, thread) end
local n = 0
request = function()
  n = n + 1
  local body = string.format('{"content":"第%d条：明天下午三点和张伟开会，带上周报","channel":"hotkey","clientId":"${run}-%d-%d","capturedAt":"2026-12-15T01:00:00.000Z"}', n, tid, n)
  return wrk.format("POST", "/api/fragments", { ["content-type"] = "application/json", ["authorization"] = "Bearer ${token}" }, body)
end
`,
  );
  return file;
}

function wrk(site: string, connections: number, script: string) {
  const out = execFileSync("wrk", ["-t", String(Math.min(8, connections)), "-c", String(connections), "-d", `${SECONDS}s`, "--latency", "-s", script, site], {
    timeout: (SECONDS + 60) * 1000,
  }).toString();
  const rate = Number(/Requests\/sec:\s+([\d.]+)/.exec(out)?.[1]);
  const percentiles: Record<string, number> = {};
  for (const m of out.matchAll(/^\s+(50|75|90|99)%\s+([\d.]+)(us|ms|s)\s*$/gm)) {
    const v = Number(m[2]);
    percentiles[m[1]] = m[3] === "us" ? v / 1000 : m[3] === "s" ? v * 1000 : v;
  }
  const non2xx = Number(/Non-2xx or 3xx responses:\s+(\d+)/.exec(out)?.[1] ?? 0);
  const errors = /Socket errors:[^\n]*/.exec(out)?.[0] ?? "";
  return { rate, percentiles, non2xx, errors };
}

it("captures through nginx, before and after", async () => {
  const services = (process.env.BENCH_SERVICES ?? "").split(",").filter(Boolean).map((s) => s.split("="));
  const cluster = await startPostgres({ durable: true });
  try {
    for (const [label, binary] of services) {
      const database = databaseUrl(cluster, createDatabase(cluster, "proxybench"));
      const after = label !== "before";
      const extra = after ? ["--threads", "256", "--connections-per-address", "256"] : [];
      const sitePort = await freePort();
      if (after) extra.push("--public-origin", `https://127.0.0.1:${sitePort}`, "--trusted-proxy", "127.0.0.1");
      const a = await startInstance(binary, database, cluster.password, extra);
      const b = await startInstance(binary, database, cluster.password, extra);
      extraCodeDirs = [b.dataDir];
      const nginx = await startNginx(sitePort, [a.port, b.port], 4);
      try {
        const token = await signIn(nginx.origin, a.dataDir);
        for (const connections of [16, 64]) {
          const before = load();
          const r = wrk(nginx.origin, connections, wrkScript(token, `${label}-${connections}`));
          print(
            `${label} ${connections} connections: ${r.rate.toFixed(0)} captures/s, p50 ${r.percentiles["50"]} ms, p90 ${r.percentiles["90"]} ms, ` +
              `p99 ${r.percentiles["99"]} ms, not 201: ${r.non2xx}${r.errors ? `, ${r.errors}` : ""}; load ${before} → ${load()}`,
          );
        }
      } finally {
        await nginx.stop();
        await stopInstance(a);
        await stopInstance(b);
      }
    }
  } finally {
    stopPostgres(cluster);
  }
});
