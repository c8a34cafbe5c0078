// Storage engines side by side: the real service on SQLite, on PostgreSQL with one instance, and
// on PostgreSQL with two instances sharing one database (requests spread over both, as a load
// balancer would). PostgreSQL runs with its durable defaults (fsync and synchronous commit on),
// as SQLite runs with synchronous=FULL.
import { readFileSync } from "node:fs";
import { it } from "vitest";
import { recordFigures } from "./figures.mjs";
import { createDatabase, databaseUrl, startPostgres, stopPostgres, type PgCluster } from "../tests/support/postgres";
import { startService, type RunningService } from "../tests/support/service";
import { call, codeLogin } from "../tests/service/http";

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
const print = (line: string) => process.stdout.write(`storage ${line}\n`);

const note = (n: number) => `第${n}条：明天下午三点和张伟开会，讨论《增长黑客》里的方案，记得带上周报和预算表`;

async function measure(name: string, services: RunningService[]) {
  const token = await codeLogin(services[0], `bench-${Date.now()}@example.com`);
  const capture = async (n: number) => {
    const s = services[n % services.length];
    const body = { content: note(n), channel: "hotkey", clientId: `b-${n}`, capturedAt: new Date(Date.UTC(2026, 11, 1) + n * 60000).toISOString() };
    const res = await call(s, "POST", "/api/fragments", { token, body });
    if (res.status !== 201) throw new Error(`capture ${n}: ${res.status} ${JSON.stringify(res.body)}`);
  };
  let t = performance.now();
  for (let n = 0; n < 500; n++) await capture(n);
  const sequential = 500 / ((performance.now() - t) / 1000);
  t = performance.now();
  let next = 500;
  await Promise.all(Array.from({ length: 16 }, async () => { while (next < 2000) await capture(next++); }));
  const parallel = 1500 / ((performance.now() - t) / 1000);
  // Processing of everything captured, timed from the end of the captures.
  for (;;) {
    const res = await call(services[0], "GET", "/api/fragments/pending", { token });
    if (res.body.fragments.length === 0) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const drained = (performance.now() - t) / 1000;
  const reads: number[] = [];
  for (let i = 0; i < 16; i++) {
    const t0 = performance.now();
    const res = await fetch(services[i % services.length].url + "/api/fragments?limit=2000", { headers: { authorization: "Bearer " + token } });
    const list = JSON.parse(await res.text());
    if (list.length !== 2000) throw new Error(`expected 2000 fragments, got ${list.length}`);
    if (i > 0) reads.push(performance.now() - t0);  // the first read warms caches
  }
  setUps.push({ name, parallel, processed: 2000 / drained });
  print(
    `| ${name} | ${sequential.toFixed(0)} | ${parallel.toFixed(0)} | ${(2000 / drained).toFixed(0)} | ${median(reads).toFixed(1)} ms ` +
      `(min ${Math.min(...reads).toFixed(1)}, max ${Math.max(...reads).toFixed(1)}) | ${load()} |`,
  );
}

// What each set-up measured, for bench/results/storage.json.
const setUps: { name: string; parallel: number; processed: number }[] = [];

it("storage engines", async () => {
  print(`run ${new Date().toISOString()}, load average before: ${load()}`);
  print("| set-up | captures/s, one client | captures/s, 16 clients | processed/s (captures + processing of 2000) | GET /api/fragments?limit=2000, median of 15 | load average after |");
  print("|---|---|---|---|---|---|");
  const sqlite = await startService();
  try {
    await measure("SQLite, one instance", [sqlite]);
  } finally {
    await sqlite.stop();
  }
  let cluster: PgCluster | undefined;
  try {
    cluster = await startPostgres({ durable: true });
    const env = { PGPASSWORD: cluster.password };
    const one = await startService({ database: databaseUrl(cluster, createDatabase(cluster, "bench")), env });
    try {
      await measure("PostgreSQL, one instance", [one]);
    } finally {
      await one.stop();
    }
    const shared = databaseUrl(cluster, createDatabase(cluster, "bench"));
    const two = [await startService({ database: shared, env }), await startService({ database: shared, env })];
    try {
      await measure("PostgreSQL, two instances", two);
    } finally {
      await Promise.all(two.map((s) => s.stop()));
    }
  } finally {
    if (cluster) stopPostgres(cluster);
  }
  const names = setUps.map((u) => u.name).join(" / ");
  recordFigures("storage", "bash bench/storage.sh", [
    { measure: `captures/s from 16 clients, ${names}`, value: setUps.map((u) => u.parallel.toFixed(0)).join(" / ") },
    { measure: `captures processed/s, ${names}`, value: setUps.map((u) => u.processed.toFixed(0)).join(" / ") },
  ]);
});
