// Starts the real service on a free port with a temporary data directory and prints its figures.
import { readFileSync, rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { load, startBenchService } from "./bench-service.mjs";
import { isTheBuild, recordFigures } from "./figures.mjs";

const bin = process.argv[2];
console.log(`load average at the start: ${load()}`);
const { proc, url, dataDir } = await startBenchService(bin, "mirelle-bench-");

const rss = () => {
  const status = readFileSync(`/proc/${proc.pid}/status`, "utf8");
  const kib = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(status)[1]);
  return { now: kib("VmRSS") / 1024, peak: kib("VmHWM") / 1024 };
};
const post = async (p, body, token) => {
  const res = await fetch(url + p, {
    method: "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: "Bearer " + token } : {}) },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${p}: ${res.status} ${await res.text()}`);
  return res.json();
};
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => x.toFixed(1) + " ms";

const email = "bench@example.com";
await post("/api/auth/code", { kind: "email", target: email, purpose: "login" });
const code = readFileSync(path.join(dataDir, "codes.log"), "utf8").trim().split("\n").pop().split("\t")[3];
const { token } = (await post("/api/auth/login-code", { kind: "email", target: email, code, agree: true, deviceId: "b", deviceName: "Bench" })).token;
const idle = rss();

const note = (n) => `第${n}条：明天下午三点和张伟开会，讨论《增长黑客》里的方案，记得带上周报和预算表`;
const capture = (n) => post("/api/fragments", { content: note(n), channel: "hotkey", clientId: `b-${n}`, capturedAt: new Date(Date.UTC(2026, 11, 1) + n * 60000).toISOString() }, token);

let t = performance.now();
for (let n = 0; n < 1000; n++) await capture(n);
const sequential = 1000 / ((performance.now() - t) / 1000);

t = performance.now();
let next = 1000;
await Promise.all(Array.from({ length: 16 }, async () => { while (next < 2000) await capture(next++); }));
const parallel = 1000 / ((performance.now() - t) / 1000);

// Let the worker finish processing before reading.
for (;;) {
  const res = await fetch(url + "/api/fragments/pending", { headers: { authorization: "Bearer " + token } });
  if ((await res.json()).fragments.length === 0) break;
  await new Promise((r) => setTimeout(r, 200));
}
const afterWrites = rss();

const list = async () => {
  const t0 = performance.now();
  const res = await fetch(url + "/api/fragments?limit=2000", { headers: { authorization: "Bearer " + token } });
  const body = await res.text();
  const took = performance.now() - t0;
  if (JSON.parse(body).length !== 2000) throw new Error("expected 2000 fragments");
  return { took, bytes: body.length };
};
await list();
const runs = [];
let bytes = 0;
for (let i = 0; i < 15; i++) {
  const r = await list();
  runs.push(r.took);
  bytes = r.bytes;
}
// The same read right after each of 15 writes, when the answer cannot have been kept.
const fresh = [];
for (let i = 0; i < 15; i++) {
  await fetch(url + "/api/fragments", {
    method: "POST",
    headers: { "content-type": "application/json", authorization: "Bearer " + token },
    body: JSON.stringify({ content: `写完再读 ${i}`, channel: "hotkey", clientId: `fresh-${i}` }),
  });
  for (;;) {
    const res = await fetch(url + "/api/fragments/pending", { headers: { authorization: "Bearer " + token } });
    if ((await res.json()).fragments.length === 0) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  fresh.push((await list()).took);
}
// Where a kept answer's time goes in this client: the headers, the body as bytes, the bytes
// decoded into a string (with the page faults that decoding costs this process).
const parts = { headers: [], bytes: [], decode: [], faults: [] };
let bodyBytes = 0;
for (let i = 0; i < 16; i++) {
  const t0 = performance.now();
  const res = await fetch(url + "/api/fragments?limit=2000", { headers: { authorization: "Bearer " + token } });
  const t1 = performance.now();
  const body = await res.arrayBuffer();
  const t2 = performance.now();
  bodyBytes = body.byteLength;
  const faults0 = process.resourceUsage().minorPageFault;
  new TextDecoder().decode(body);
  if (i === 0) continue;
  parts.decode.push(performance.now() - t2);
  parts.faults.push(process.resourceUsage().minorPageFault - faults0);
  parts.headers.push(t1 - t0);
  parts.bytes.push(t2 - t1);
}
// The same answer read off a bare socket: the service and the loopback alone, no HTTP client.
const host = new URL(url);
const raw = [];
for (let i = 0; i < 16; i++) {
  const t0 = performance.now();
  await new Promise((resolve, reject) => {
    const socket = net.connect(Number(host.port), host.hostname, () =>
      socket.write(`GET /api/fragments?limit=2000 HTTP/1.1\r\nHost: ${host.host}\r\nAuthorization: Bearer ${token}\r\nConnection: close\r\n\r\n`));
    let got = 0;
    socket.on("data", (chunk) => (got += chunk.length));
    socket.on("end", () => (got > bodyBytes ? resolve() : reject(new Error("short answer"))));
    socket.on("error", reject);
  });
  if (i > 0) raw.push(performance.now() - t0);
}
const pullTimes = [];
for (let i = 0; i < 5; i++) {
  const t0 = performance.now();
  await Promise.all(["/api/fragments?limit=2000", "/api/topics", "/api/folders", "/api/entities", "/api/digests", "/api/insights", "/api/usage", "/api/memos"]
    .map((p) => fetch(url + p, { headers: { authorization: "Bearer " + token } }).then((r) => r.text())));
  pullTimes.push(performance.now() - t0);
}
const end = rss();

console.log(`GET /api/fragments?limit=2000 (2000 stored, ${(bytes / 1024).toFixed(0)} KiB of JSON), median of 15: ${ms(median(runs))} (min ${ms(Math.min(...runs))}, max ${ms(Math.max(...runs))})`);
console.log(`the same read right after a write, median of 15: ${ms(median(fresh))} (min ${ms(Math.min(...fresh))}, max ${ms(Math.max(...fresh))})`);
console.log(`  of a kept answer's time, medians of 15: headers ${ms(median(parts.headers))}, body as bytes ${ms(median(parts.bytes))}, bytes decoded into a string ${ms(median(parts.decode))} (${median(parts.faults)} page faults in the client); off a bare socket, whole answer ${ms(median(raw))} (min ${ms(Math.min(...raw))})`);
console.log(`eight full-pull reads at once, median of 5: ${ms(median(pullTimes))}`);
console.log(`POST /api/fragments one at a time: ${sequential.toFixed(0)} captures/s`);
console.log(`POST /api/fragments from 16 parallel clients: ${parallel.toFixed(0)} captures/s`);
console.log(`resident memory: idle ${idle.now.toFixed(1)} MiB, after 2000 captures ${afterWrites.now.toFixed(1)} MiB, after the reads ${end.now.toFixed(1)} MiB, peak ${end.peak.toFixed(1)} MiB`);

console.log(`load average at the end: ${load()}`);
// A run of another binary (a revision to compare) leaves the current figures alone.
if (isTheBuild(bin)) {
  recordFigures("service", "bash bench/service.sh", [
    { measure: "GET /api/fragments?limit=2000, median of 15", value: ms(median(runs)), goal: "under 20 ms", met: median(runs) < 20 },
    { measure: "the same right after a write, median of 15", value: ms(median(fresh)), goal: "under 20 ms", met: median(fresh) < 20 },
    { measure: "the eight full-pull reads at once, median of 5", value: ms(median(pullTimes)), headline: false },
    { measure: "POST /api/fragments one at a time / from 16 clients", value: `${sequential.toFixed(0)} / ${parallel.toFixed(0)} captures/s` },
    { measure: "service resident memory, peak over 2000 captures and the reads", value: `${end.peak.toFixed(1)} MiB`, headline: false },
  ]);
}

proc.kill("SIGTERM");
await new Promise((r) => proc.on("exit", r));
rmSync(dataDir, { recursive: true, force: true });
