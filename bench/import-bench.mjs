// Starts the real service on a free port with a temporary data directory, imports N lines the way
// the Account page does (one upload, then batches of 500) and prints the figures.
import { readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { load, startBenchService } from "./bench-service.mjs";
import { isTheBuild, recordFigures } from "./figures.mjs";

const [bin, countArg] = process.argv.slice(2);
const N = Number(countArg);
console.log(`load average at the start: ${load()}`);
const { proc, url, dataDir } = await startBenchService(bin, "mirelle-import-bench-");

const send = async (p, init, token) => {
  const res = await fetch(url + p, { ...init, headers: { ...(init.headers ?? {}), ...(token ? { authorization: "Bearer " + token } : {}) } });
  if (!res.ok) throw new Error(`${p}: ${res.status} ${await res.text()}`);
  return res.json();
};
const post = (p, body, token) => send(p, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) }, token);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function login(email) {
  await post("/api/auth/code", { kind: "email", target: email, purpose: "login" });
  const code = readFileSync(path.join(dataDir, "codes.log"), "utf8").trim().split("\n").pop().split("\t")[3];
  return (await post("/api/auth/login-code", { kind: "email", target: email, code, agree: true, deviceId: "b", deviceName: "Bench" })).token.token;
}
const token = await login("import-bench@example.com");

// A live capture: from the request leaving to the fragment read back "ready" (polled every 10 ms).
let live = 0;
async function liveCapture() {
  const t0 = performance.now();
  const out = await post("/api/fragments", { content: `刚刚想到的第${live}件事：明天给妈妈打电话`, channel: "hotkey", clientId: `live-${live++}`, capturedAt: new Date().toISOString() }, token);
  const id = out.fragment.id;
  for (;;) {
    const newest = await send("/api/fragments?limit=1", { method: "GET" }, token);
    if (newest[0]?.id === id && newest[0].state !== "processing") return performance.now() - t0;
    await sleep(10);
  }
}

const quiet = [];
for (let i = 0; i < 7; i++) quiet.push(await liveCapture());

// One file of N bullets over N/20 days, as a plain note with a date in its front matter per day
// would give; one file keeps the upload a single request.
const words = ["和客户开会过方案", "复习英语单词", "读完《三体》", "晚上跑了五公里", "给妈妈打电话", "报销这个月的发票", "买机票去上海", "下单一本书"];
let md = "---\ndate: 2020-01-01\n---\n";
for (let n = 0; n < N; n++) md += `- ${words[n % words.length]}，第 ${n} 条\n`;

let t = performance.now();
const preview = await send(`/api/import/parse?name=notes.md&modifiedAt=${Date.now()}`, {
  method: "POST", headers: { "content-type": "application/octet-stream" }, body: md,
}, token);
const parseMs = performance.now() - t;
if (preview.count !== N) throw new Error(`preview has ${preview.count} lines`);

t = performance.now();
const storing = (async () => {
  for (let i = 0; i < N; i += 500) await post("/api/fragments/import", { lines: preview.lines.slice(i, i + 500) }, token);
})();
await storing;
const storeMs = performance.now() - t;

// While the import is being organised: a live capture every 500 ms.
const during = [];
const organised = (async () => {
  for (;;) {
    const p = await send("/api/fragments/pending", { method: "GET" }, token);
    if (p.fragments.length === 0) return performance.now() - t;
    await sleep(200);
  }
})();
let done = false;
organised.then(() => (done = true));
while (!done && during.length < 15) {
  during.push(await liveCapture());
  await sleep(500);
}
const organiseMs = await organised;

const rss = readFileSync(`/proc/${proc.pid}/status`, "utf8");
const peak = Number(/VmHWM:\s+(\d+)/.exec(rss)[1]) / 1024;
console.log(`import of ${N} lines (${(Buffer.byteLength(md) / 1024).toFixed(0)} KiB of Markdown, one file):`);
console.log(`  read into a preview (POST /api/import/parse): ${parseMs.toFixed(0)} ms`);
console.log(`  stored in ${Math.ceil(N / 500)} batches of 500: ${storeMs.toFixed(0)} ms (${(N / (storeMs / 1000)).toFixed(0)} lines/s)`);
console.log(`  organised by the rule engine, from the first batch to none waiting: ${(organiseMs / 1000).toFixed(1)} s (${(N / (organiseMs / 1000)).toFixed(0)} lines/s)`);
console.log(`live capture to ready, queue empty: median ${median(quiet).toFixed(0)} ms (min ${Math.min(...quiet).toFixed(0)}, max ${Math.max(...quiet).toFixed(0)}, ${quiet.length} captures)`);
if (during.length)
  console.log(`live capture to ready, during the import: median ${median(during).toFixed(0)} ms (min ${Math.min(...during).toFixed(0)}, max ${Math.max(...during).toFixed(0)}, ${during.length} captures)`);
console.log(`service peak resident memory: ${peak.toFixed(1)} MiB`);
console.log(`load average at the end: ${load()}`);
if (isTheBuild(bin)) {
  recordFigures("import", `bash bench/import.sh${N === 10000 ? "" : ` ${N}`}`, [
    {
      measure: `${N} lines: preview / stored / organised`,
      value: `${parseMs.toFixed(0)} ms / ${(N / (storeMs / 1000)).toFixed(0)} lines/s / ${(N / (organiseMs / 1000)).toFixed(0)} lines/s`,
    },
    {
      measure: `a live capture to ready while ${N} imported lines are organised`,
      value: during.length ? `median ${median(during).toFixed(0)} ms (${median(quiet).toFixed(0)} ms with the queue empty)` : "—",
    },
    { measure: "service peak resident memory during the import", value: `${peak.toFixed(1)} MiB`, headline: false },
  ]);
}
proc.kill("SIGTERM");
await new Promise((r) => proc.on("exit", r));
rmSync(dataDir, { recursive: true, force: true });
