// A long day of captures on the real shell under Xvfb with the real local service: 500 lines
// through the hotkey at a steady pace. Reports delivery (each line exactly once), PSS of the
// shell's process tree (shell, web and network processes) at the start, after the 500 and after
// 60 s idle, the web process's private memory by kind and its `anon` every SOAK_SAMPLE_EVERY
// captures and every 15 s of idle, what piles up in the two pages (live listeners, timers, DOM
// nodes), and the errors in the native log and the pages' consoles.
import { execFile } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { promisify } from "node:util";
import { it } from "vitest";
import { commandOf, recordFigures } from "./figures.mjs";
import { startCaptureRoad, until } from "../tests/desktop/capture-road.support";
import { descendants, mapState, sleep } from "../tests/desktop/shell-harness";
import { webKindsByProcess } from "./web-memory";

const run = promisify(execFile);
const CAPTURES = Number(process.env.SOAK_CAPTURES ?? 500);
const PERIOD_MS = Number(process.env.SOAK_PERIOD_MS ?? 1500);
const IDLE_MS = Number(process.env.SOAK_IDLE_MS ?? 60_000);
// The first captures of a session draw the Main page's stream for the first time (its fonts,
// compiled script, caches); the growth that matters over a day is measured after them.
const WARMUP = Number(process.env.SOAK_WARMUP ?? 30);
// Every this many captures the web processes' `anon` is noted, to tell steady growth from a level.
const SAMPLE_EVERY = Number(process.env.SOAK_SAMPLE_EVERY ?? 50);

/**
 * PSS in MiB of a process tree, in all and by process name (shell, web process, network process),
 * and its private memory: PSS shares library pages with whatever else runs on the machine, so only
 * the private part tells growth apart from a neighbour starting or ending.
 */
function pss(root: number): { total: number; priv: number; by: Record<string, number> } {
  const by: Record<string, number> = {};
  let total = 0;
  let priv = 0;
  const kib = (text: string, field: string) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  for (const pid of descendants(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const mib = kib(rollup, "Pss") / 1024;
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      by[name] = (by[name] ?? 0) + mib;
      total += mib;
      priv += (kib(rollup, "Private_Clean") + kib(rollup, "Private_Dirty")) / 1024;
    } catch {
      // ended meanwhile
    }
  }
  return { total, priv, by };
}

/**
 * Private memory in MiB of the web processes in a tree, by kind of mapping: `heap` the C malloc
 * arena, `anon` the other anonymous mappings (the JavaScript heap, WebKit's own allocator, code,
 * large buffers), `file` private pages of files. Unlike PSS, `anon` does not move when another
 * program maps the same libraries: it is where a page's growth shows.
 */
function webKinds(root: number): string {
  return Object.entries(webKindsByProcess(root).total)
    .map(([k, v]) => `${k} ${v.toFixed(1)}`)
    .join(", ");
}

const shares = (p: ReturnType<typeof pss>) =>
  Object.entries(p.by)
    .map(([name, mib]) => `${name} ${mib.toFixed(0)}`)
    .join(", ");

// Counts what a page adds and removes from now on: listeners, pending timers, intervals.
const COUNTERS = `
  if (!window.__soak) {
    const live = { listeners: 0, timers: new Set(), intervals: new Set() };
    const add = EventTarget.prototype.addEventListener, remove = EventTarget.prototype.removeEventListener;
    const seen = new WeakMap();
    EventTarget.prototype.addEventListener = function (type, fn, options) {
      const key = type + "|" + (typeof options === "boolean" ? options : !!(options && options.capture));
      let set = seen.get(this); if (!set) seen.set(this, (set = new Map()));
      let fns = set.get(key); if (!fns) set.set(key, (fns = new Set()));
      if (fn && !fns.has(fn)) { fns.add(fn); live.listeners++; }
      return add.call(this, type, fn, options);
    };
    EventTarget.prototype.removeEventListener = function (type, fn, options) {
      const key = type + "|" + (typeof options === "boolean" ? options : !!(options && options.capture));
      const fns = seen.get(this)?.get(key);
      if (fns && fns.delete(fn)) live.listeners--;
      return remove.call(this, type, fn, options);
    };
    const st = window.setTimeout, ct = window.clearTimeout, si = window.setInterval, ci = window.clearInterval;
    window.setTimeout = function (fn, ms, ...rest) {
      const id = st.call(window, (...a) => { live.timers.delete(id); if (typeof fn === "function") fn(...a); }, ms, ...rest);
      live.timers.add(id); return id;
    };
    window.clearTimeout = (id) => { live.timers.delete(id); ct.call(window, id); };
    window.setInterval = function (...a) { const id = si.apply(window, a); live.intervals.add(id); return id; };
    window.clearInterval = (id) => { live.intervals.delete(id); ci.call(window, id); };
    window.__soak = live;
    // Elements the page removes, held weakly: any still alive after a collection is kept by something.
    live.removed = [];
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.removedNodes) if (n.nodeType === 1) live.removed.push(new WeakRef(n));
    }).observe(document, { childList: true, subtree: true });
  }`;
const HELD = `const garbage = []; for (let i = 0; i < 64; i++) garbage.push(new Array(65536).fill(i)); garbage.length = 0;
  return new Promise((done) => setTimeout(() => {
    const held = window.__soak.removed.map((r) => r.deref()).filter((n) => n && !n.isConnected);
    const kinds = {}; for (const n of held) { const k = n.tagName.toLowerCase() + (n.className && typeof n.className === "string" ? "." + n.className.split(" ")[0] : ""); kinds[k] = (kinds[k] ?? 0) + 1; }
    done(JSON.stringify({ removed: window.__soak.removed.length, held: held.length, kinds }));
  }, 500));`;
const READ = `return { listeners: window.__soak.listeners, timers: window.__soak.timers.size, intervals: window.__soak.intervals.size,
  nodes: document.getElementsByTagName("*").length };`;

it("a long day of captures", async () => {
  const road = await startCaptureRoad();
  const env = road.desktop.env;
  const out: string[] = [];
  try {
    for (const page of ["main", "capture"] as const) await road.shell.eval(page, COUNTERS);
    await sleep(5_000);
    const pages = async () => ({ main: await road.shell.eval("main", READ), capture: await road.shell.eval("capture", READ) });
    const capture = async (line: string) => {
      await road.other.focus();
      await run("xdotool", ["key", "super+shift+space"], { env });
      await run("xdotool", ["type", "--delay", "12", line], { env });
      await run("xdotool", ["key", "Return"], { env });
      await until("the Capture window to hide", async () => (await mapState(road.desktop, road.capture)) !== "IsViewable", 20_000);
    };
    const pssLaunch = pss(road.shell.pid);
    for (let i = 0; i < WARMUP; i++) await capture(`warm-up ${i}`);
    await sleep(10_000);

    const before = await pages();
    const pssStart = pss(road.shell.pid);
    const kindsStart = webKinds(road.shell.pid);
    const logStart = road.shell.log().length;
    const outputStart = road.shell.output().length;
    const stamp = Date.now().toString(36);
    const started = Date.now();
    let late = 0;
    const sample = (label: string) => {
      const { anon } = webKindsByProcess(road.shell.pid);
      const each = Object.values(anon);
      const all = each.reduce((a, b) => a + b, 0);
      return `${label} ${all.toFixed(1)}${each.length > 1 ? ` (${each.map((v) => v.toFixed(1)).join(" + ")})` : ""}`;
    };
    const samples = [sample("0")];
    for (let i = 0; i < CAPTURES; i++) {
      const tick = started + i * PERIOD_MS;
      if (Date.now() < tick) await sleep(tick - Date.now());
      else late++;
      await capture(`soak ${String(i).padStart(4, "0")} ${stamp}`);
      if ((i + 1) % SAMPLE_EVERY === 0 || i === 0) samples.push(sample(`${i + 1}`));
    }
    const busyMs = Date.now() - started;
    const lines = new Map<string, number>();
    await until("all lines in the service", async () => {
      lines.clear();
      for (const f of await road.fragmentsWith((c) => c.endsWith(` ${stamp}`))) lines.set(f.content, (lines.get(f.content) ?? 0) + 1);
      return lines.size >= CAPTURES;
    }, 120_000).catch(() => undefined);
    const pssAfter = pss(road.shell.pid);
    const kindsAfter = webKinds(road.shell.pid);
    const afterRun = await pages();
    samples.push(sample("all delivered"));
    for (let idle = 0; idle < IDLE_MS; idle += 15_000) {
      await sleep(Math.min(15_000, IDLE_MS - idle));
      samples.push(sample(`idle ${Math.round(Math.min(idle + 15_000, IDLE_MS) / 1000)} s`));
    }
    const pssIdle = pss(road.shell.pid);
    const kindsIdle = webKinds(road.shell.pid);
    const afterIdle = await pages();
    const held = { main: await road.shell.eval<string>("main", HELD), capture: await road.shell.eval<string>("capture", HELD) };

    const exactlyOnce = [...Array(CAPTURES).keys()].filter((i) => lines.get(`soak ${String(i).padStart(4, "0")} ${stamp}`) === 1).length;
    const hookPort = String(road.shell.hook.port);
    const consoleErrors = road.shell
      .output()
      .slice(outputStart)
      .split("\n")
      .filter((l) => /CONSOLE .*ERROR/.test(l) && !l.includes(hookPort));
    const logErrors = road.shell.log().slice(logStart).filter((l) => /FAILED|error|fail/i.test(l));
    const growth = ((pssIdle.total - pssStart.total) / pssStart.total) * 100;
    out.push(
      `delivered exactly once: ${exactlyOnce} of ${CAPTURES} (${lines.size} distinct lines held; ${(busyMs / 1000).toFixed(0)} s at one capture per ${PERIOD_MS} ms, ${late} late starts)`,
      `PSS of the shell's process tree at launch ${pssLaunch.total.toFixed(0)} MiB, after ${WARMUP} warm-up captures ${pssStart.total.toFixed(0)} MiB`,
      `PSS of the shell's process tree: start ${pssStart.total.toFixed(0)} MiB, after ${CAPTURES} ${pssAfter.total.toFixed(0)} MiB, after ${IDLE_MS / 1000} s idle ${pssIdle.total.toFixed(0)} MiB (growth after idle ${growth.toFixed(1)} %)`,
      `private memory of the tree: start ${pssStart.priv.toFixed(0)} MiB, after ${pssAfter.priv.toFixed(0)} MiB, after idle ${pssIdle.priv.toFixed(0)} MiB (growth after idle ${(((pssIdle.priv - pssStart.priv) / pssStart.priv) * 100).toFixed(1)} %)`,
      `PSS by process (MiB): launch ${shares(pssLaunch)}; start ${shares(pssStart)}; after ${shares(pssAfter)}; after idle ${shares(pssIdle)}`,
      `web process private memory by kind (MiB): start ${kindsStart}; after ${kindsAfter}; after idle ${kindsIdle}`,
      `web process anon (MiB) after so many captures: ${samples.join("; ")}`,
      `Main page live listeners / timers / intervals / nodes: start ${JSON.stringify(before.main)}, after ${JSON.stringify(afterRun.main)}, after idle ${JSON.stringify(afterIdle.main)}`,
      `Capture page live listeners / timers / intervals / nodes: start ${JSON.stringify(before.capture)}, after ${JSON.stringify(afterRun.capture)}, after idle ${JSON.stringify(afterIdle.capture)}`,
      `removed elements still held after a collection (bench probe): Main ${held.main}; Capture ${held.capture}`,
      `errors: native log ${logErrors.length}${logErrors.length ? " " + JSON.stringify(logErrors.slice(0, 3)) : ""}, page consoles ${consoleErrors.length}${consoleErrors.length ? " " + JSON.stringify(consoleErrors.slice(0, 3)) : ""}`,
    );
    recordFigures("capture-soak", commandOf("bash bench/capture-soak.sh", "SOAK_"), [
      { measure: `${CAPTURES} captures through the hotkey, delivered exactly once`, value: `${exactlyOnce} of ${CAPTURES}`, goal: "every line once", met: exactlyOnce === CAPTURES },
      {
        measure: `PSS of the shell's tree after ${CAPTURES} captures and ${IDLE_MS / 1000} s idle, growth over the start`,
        value: `${growth.toFixed(1)} % (${pssStart.total.toFixed(0)} → ${pssAfter.total.toFixed(0)} → ${pssIdle.total.toFixed(0)} MiB)`,
        goal: "under 10 %",
        met: growth < 10,
      },
    ]);
    // The shell's whole output (its web processes' too), e.g. for JSC_logGC=1 runs.
    if (process.env.SOAK_OUTPUT_FILE) writeFileSync(process.env.SOAK_OUTPUT_FILE, road.shell.output());
  } finally {
    await road.stop();
  }
  for (const line of out) console.log(`[soak] ${line}`);
}, 3_600_000);
