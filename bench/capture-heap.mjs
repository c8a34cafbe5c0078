// What a capture leaves behind in the Capture page's script heap: the built page (web/dist) in
// Debian's Chromium, driven as the shell drives it (the page bridge installed, "shown" delivered
// as a fresh script each time, the line typed as keys, Enter, the hand-off's end awaited), with a
// heap snapshot after a warm-up and after HEAP_CAPTURES more captures. Prints the DOM counters
// (documents, nodes, listeners), the live heap after a collection, and the kinds of object whose
// count or size grew between the two snapshots. Same script as in the shell, another engine: it
// shows script-level leftovers (strings, closures, growing arrays, listeners, frames' documents),
// not the engine's own allocations.
//
//   npm run --silent build:web && node bench/capture-heap.mjs
//   HEAP_CAPTURES=200 HEAP_WARMUP=20 HEAP_KEEP_DIR=/tmp/heap node bench/capture-heap.mjs
import { createServer } from "node:http";
import { readFile, writeFile, mkdir } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const CAPTURES = Number(process.env.HEAP_CAPTURES ?? 200);
const WARMUP = Number(process.env.HEAP_WARMUP ?? 20);
const KEEP_DIR = process.env.HEAP_KEEP_DIR; // keeps the two .heapsnapshot files there
const TOP = Number(process.env.HEAP_TOP ?? 15);
const dist = fileURLToPath(new URL("../web/dist/", import.meta.url));
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".json": "application/json", ".woff2": "font/woff2", ".svg": "image/svg+xml", ".png": "image/png", ".webmanifest": "application/manifest+json" };

const server = createServer(async (req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  try {
    const body = await readFile(join(dist, path === "/" ? "index.html" : path));
    res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;
const pageBridge = await readFile(join(dist, "shell-bridge/page.js"), "utf8");

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"] });
try {
  const page = await browser.newPage();
  // The shell's side: the page bridge in the page, and what the page sends kept for the driver.
  await page.addInitScript(`${pageBridge}; mirelleShellBridge.start(location.origin);
    window.__sent = [];
    document.addEventListener("mirelle-bridge-out", (e) => { const m = JSON.parse(e.detail); if (m.kind === "emit") window.__sent.push(m.name); });`);
  await page.goto(`${origin}/index.html?capture=1`);
  await page.waitForSelector(".zorv-capture-field");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");

  let shown = 0;
  const deliver = (name, payload) => {
    // A new script each time, as the shell's deliveries are (their payloads and key counts differ).
    const detail = JSON.stringify({ name, payload: JSON.stringify(payload), afterKeys: 0, n: shown++ });
    return page.evaluate(`document.dispatchEvent(new CustomEvent("mirelle-bridge-in", { detail: ${JSON.stringify(detail)} }))`);
  };
  const capture = async (line) => {
    await deliver("zorv:capture-shown", null);
    await page.keyboard.type(line);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__sent.at(-1) === "zorv:capture-closed", null, { polling: 50 });
    await page.evaluate(() => (window.__sent.length = 0));
  };

  const measure = async (label) => {
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.send("HeapProfiler.collectGarbage");
    const counters = await cdp.send("Memory.getDOMCounters");
    const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
    let text = "";
    const onChunk = ({ chunk }) => (text += chunk);
    cdp.on("HeapProfiler.addHeapSnapshotChunk", onChunk);
    await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false, captureNumericValue: false });
    cdp.off("HeapProfiler.addHeapSnapshotChunk", onChunk);
    if (KEEP_DIR) {
      await mkdir(KEEP_DIR, { recursive: true });
      await writeFile(join(KEEP_DIR, `capture-${label}.heapsnapshot`), text);
    }
    return { label, counters, heap, kinds: kindsOf(JSON.parse(text)) };
  };

  const stamp = Date.now().toString(36);
  for (let i = 0; i < WARMUP; i++) await capture(`warm-up ${i} ${stamp}`);
  const before = await measure(`after-${WARMUP}`);
  for (let i = 0; i < CAPTURES; i++) await capture(`heap ${String(i).padStart(4, "0")} ${stamp} 想到什么`);
  const after = await measure(`after-${WARMUP + CAPTURES}`);

  const mib = (b) => (b / 1048576).toFixed(2);
  const c = (m) => `documents ${m.counters.documents}, nodes ${m.counters.nodes}, listeners ${m.counters.jsEventListeners}`;
  console.log(`[heap] ${CAPTURES} captures after ${WARMUP} warm-up, Chromium ${browser.version()}`);
  console.log(`[heap] DOM counters: before ${c(before)}; after ${c(after)}`);
  console.log(`[heap] live script heap after a collection: ${mib(before.heap)} → ${mib(after.heap)} MiB; snapshot self sizes ${mib(total(before.kinds))} → ${mib(total(after.kinds))} MiB`);
  const grown = [...after.kinds]
    .map(([kind, a]) => {
      const b = before.kinds.get(kind) ?? { count: 0, size: 0 };
      return { kind, count: a.count - b.count, size: a.size - b.size, from: b.count, to: a.count };
    })
    .filter((g) => g.count > 0 || g.size > 0)
    .sort((x, y) => y.size - x.size || y.count - x.count)
    .slice(0, TOP);
  console.log(`[heap] grown kinds (count before → after, bytes grown, per capture):`);
  for (const g of grown) console.log(`[heap]   ${g.kind}: ${g.from} → ${g.to}, +${g.size} B (${(g.size / CAPTURES).toFixed(1)} B, ${(g.count / CAPTURES).toFixed(2)} objects a capture)`);
} finally {
  await browser.close();
  server.close();
}

/** Object counts and self sizes by node type and name ("object Foo", "closure bar", "string"). */
function kindsOf(snapshot) {
  const { node_fields: fields, node_types: [types] } = snapshot.snapshot.meta;
  const width = fields.length;
  const at = (f) => fields.indexOf(f);
  const [T, N, S] = [at("type"), at("name"), at("self_size")];
  const kinds = new Map();
  const { nodes, strings } = snapshot;
  for (let i = 0; i < nodes.length; i += width) {
    const type = types[nodes[i + T]];
    // Strings and numbers are named by their content: one kind each, not one per value.
    const name = type === "string" || type === "concatenated string" || type === "sliced string" || type === "number" ? "" : strings[nodes[i + N]].slice(0, 60);
    const kind = `${type}${name ? " " + name : ""}`;
    const k = kinds.get(kind) ?? { count: 0, size: 0 };
    k.count++;
    k.size += nodes[i + S];
    kinds.set(kind, k);
  }
  return kinds;
}

function total(kinds) {
  let sum = 0;
  for (const k of kinds.values()) sum += k.size;
  return sum;
}
