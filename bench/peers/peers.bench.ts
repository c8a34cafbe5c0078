// Mirelle beside the smallest programs that do the same job on the same engine, in one interleaved
// run on one Xvfb + openbox and one set of data, so the ratios hold on a noisy, shared machine:
//  - idle PSS of the whole process tree, two windows: Mirelle signed in with 2000 fragments against
//    p0_webview showing a page of 2000 short Chinese lines (related views, no acceleration), and
//    against Debian Chromium in app mode showing Mirelle's own two pages from the local service;
//  - hotkey press → window active (the window manager's active window, watched with `xprop -spy`):
//    Mirelle's Capture window against p0_hotkey;
//  - start → first drawn Day board from the cache against start → first frame of the 2000-line page.
// The peers are built by bench/peers.sh; PEERS_BIN_DIR names the folder that holds them.
import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, readdirSync, readlinkSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { it } from "vitest";
import { commandOf, recordFigures } from "../figures.mjs";
import { chromium } from "playwright-core";
import { signIn, startService, type RunningService } from "../../tests/support/service";
import { descendants, sleep, startDesktop, startPeer, startShell, until, watchActiveWindow, type Desktop } from "../../tests/desktop/shell-harness";
import { makeFragments } from "../../tests/support/streamFixture";
import { signedInHome } from "./signedInHome";

const ROUNDS = Number(process.env.PEERS_ROUNDS ?? 5);
const PRESSES = Number(process.env.PEERS_PRESSES ?? 10);
const IDLE_MS = Number(process.env.PEERS_IDLE_MS ?? 8000);
const COUNT = 2000;
const BIN = process.env.PEERS_BIN_DIR ?? "build/peers";
// Which programs run (a subset is for trying a change on Mirelle alone; its ratios are then absent).
const PROGRAMS = (process.env.PEERS_PROGRAMS ?? "mirelle,p0,chromium").split(",");

const print = (what: string, value: string) => console.log(`[peers] ${what.padEnd(62)} ${value}`);
const median = (xs: number[]) => quantile(xs, 0.5);
function quantile(xs: number[], q: number): number {
  if (xs.length === 0) return NaN;
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.max(0, Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1))];
}

function pss(root: number): { total: number; byName: Map<string, number> } {
  const byName = new Map<string, number>();
  let total = 0;
  for (const pid of descendants(root)) {
    try {
      const kib = Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      byName.set(name, (byName.get(name) ?? 0) + kib / 1024);
      total += kib / 1024;
    } catch {
      // ended meanwhile
    }
  }
  return { total, byName };
}

// The largest mappings of a process by PSS (anonymous memory grouped by kind), for finding where
// the web process's memory goes.
function mappings(pid: number): Map<string, number> {
  const out = new Map<string, number>();
  let name = "";
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) name = head[1] || "[anonymous]";
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) out.set(name, (out.get(name) ?? 0) + Number(pss[1]) / 1024);
  }
  return out;
}

function showMappings(program: string, root: number) {
  if (!process.env.PEERS_SMAPS) return;
  for (const pid of descendants(root)) {
    let name: string;
    try {
      name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      continue;
    }
    const top = [...mappings(pid)].sort((a, b) => b[1] - a[1]).slice(0, 10);
    console.log(`[peers] ${program} ${name}: ${top.map(([n, v]) => `${n.replace(/^.*\//, "")} ${v.toFixed(1)}`).join("; ")}`);
  }
}

function stop(proc: ChildProcess): Promise<void> {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const force = setTimeout(() => proc.kill("SIGKILL"), 5000);
    proc.once("exit", () => {
      clearTimeout(force);
      resolve();
    });
    proc.kill("SIGTERM");
  });
}

/** Waits until every process of a tree has gone, so the next program starts on a quiet machine. */
async function gone(pids: number[]) {
  const alive = (pid: number) => {
    try {
      return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
    } catch {
      return false;
    }
  };
  await until("the processes to end", () => pids.every((p) => !alive(p)), 10_000).catch(() => {
    for (const p of pids) if (alive(p)) process.kill(p, "SIGKILL");
  });
}

// A page of 2000 short lines that reports, from the first animation frame after its lines exist, the
// wall-clock time of that frame.
function linesPage(lines: string[]): string {
  const body = lines.map((l) => `<p>${l}</p>`).join("\n");
  return `<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>p0</title></head><body>${body}
<script>requestAnimationFrame(() => fetch("/frame?at=" + Date.now()));</script></body></html>`;
}

// In the Main page: the wall-clock time of the first animation frame after a Day board card exists.
const FIRST_BOARD_PROBE = `
if (location.pathname !== "/capture.html" && !new URLSearchParams(location.search).has("capture")) {
  const seen = () => document.querySelector(".zorv-day__item");
  const report = () => requestAnimationFrame(() => { window.__firstBoardAt = Date.now(); });
  if (seen()) { window.__firstBoardLate = true; report(); }
  else {
    const mo = new MutationObserver(() => { if (seen()) { mo.disconnect(); report(); } });
    mo.observe(document, { childList: true, subtree: true });
  }
}`;

/** Press → some window other than the peer active, `n` times; each press is followed by a hiding press. */
async function pressLatency(desktop: Desktop, peerWindow: number, n: number, expected?: number): Promise<number[]> {
  const watch = watchActiveWindow(desktop);
  const figures: number[] = [];
  try {
    for (let i = 0; i < n; i++) {
      await desktop.x("xdotool", "windowactivate", "--sync", String(peerWindow));
      await until("the peer in front", async () => watch.changes.at(-1)?.window === peerWindow);
      await sleep(100);
      const from = watch.changes.length;
      const pressed = performance.now();
      const key = spawn("xdotool", ["key", "super+shift+space"], { env: desktop.env });
      const keyDone = new Promise((r) => key.once("exit", r));
      const shown = await until("the hotkey's window active", () => watch.changes.slice(from).find((c) => c.window !== peerWindow && c.window !== 0));
      await keyDone;
      if (expected !== undefined && shown.window !== expected) throw new Error(`window ${shown.window} became active, not ${expected}`);
      figures.push(shown.at - pressed);
      await sleep(150);
      await desktop.x("xdotool", "key", "super+shift+space");
      await sleep(250);
    }
  } finally {
    watch.stop();
  }
  return figures;
}

async function seed(service: RunningService, token: string) {
  const fragments = makeFragments(COUNT, { days: 30 });
  for (const [i, f] of fragments.entries()) {
    const res = await fetch(service.url + "/api/fragments", {
      method: "POST",
      headers: { "content-type": "application/json", authorization: "Bearer " + token },
      body: JSON.stringify({ content: f.content, channel: "hotkey", clientId: `peers-${i}`, capturedAt: f.capturedAt }),
    });
    if (!res.ok) throw new Error(`seed ${i}: ${res.status}`);
  }
  for (let t = 0; t < 300; t++) {
    const res = await fetch(service.url + "/api/fragments/pending", { headers: { authorization: "Bearer " + token } });
    if (((await res.json()).fragments ?? []).length === 0) break;
    await sleep(1000);
  }
  return fragments.map((f) => f.content);
}

interface Figures {
  pss: number[];
  parts: Map<string, number>[];
  start: number[];
  presses: number[];
}
const figures = (): Figures => ({ pss: [], parts: [], start: [], presses: [] });

it("Mirelle beside the bare engine", async () => {
  const loadBefore = loadavg();
  const service = await startService();
  const desktop = await startDesktop();
  const stops: Array<() => Promise<unknown>> = [];
  try {
    const account = await signIn(service);
    const lines = await seed(service, account.token);

    const frames: number[] = [];
    const server = createServer((req, res) => {
      const url = new URL(req.url ?? "/", "http://127.0.0.1");
      if (url.pathname === "/frame") frames.push(Number(url.searchParams.get("at")));
      res.setHeader("content-type", "text/html; charset=utf-8");
      res.end(url.pathname === "/lines.html" ? linesPage(lines) : "");
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
    stops.push(() => new Promise((r) => server.close(r)));
    const pageUrl = `http://127.0.0.1:${(server.address() as { port: number }).port}/lines.html`;

    const xmessage = await startPeer(desktop, "focus-holder");
    stops.push(() => xmessage.stop());

    // Mirelle's home: signed in, with the first pull's cache of 2000 in its web storage.
    const env = { ZORV_SERVICE_URL: service.url };
    const home = await signedInHome(desktop, account, env, COUNT);

    const mirelle = figures();
    const p0 = figures();
    const browser = figures();
    let late = 0;

    const runMirelle = async () => {
      const started = Date.now();
      const shell = await startShell(desktop, home, env, undefined, FIRST_BOARD_PROBE);
      try {
        const at = await until("the first Day board", () => shell.eval<number | null>("main", "return window.__firstBoardAt ?? null").then((v) => v ?? undefined), 60_000);
        if (await shell.eval<boolean>("main", "return !!window.__firstBoardLate")) late++;
        mirelle.start.push(at - started);
        const { capture } = await shell.windows();
        await sleep(IDLE_MS);
        const m = pss(shell.pid);
        mirelle.pss.push(m.total);
        mirelle.parts.push(m.byName);
        showMappings("Mirelle", shell.pid);
        mirelle.presses.push(...(await pressLatency(desktop, xmessage.window, PRESSES, capture)));
      } finally {
        await shell.stop();
      }
    };

    const runP0 = async () => {
      frames.length = 0;
      const started = Date.now();
      const view = spawn(path.join(BIN, "p0_webview"), [pageUrl, "2", "1"], { env: { ...desktop.env, P0_NOACCEL: "1" }, stdio: "ignore" });
      try {
        await until("the page's first frame", () => frames[0], 60_000);
        p0.start.push(frames[0] - started);
        await sleep(IDLE_MS);
        const m = pss(view.pid!);
        showMappings("p0_webview", view.pid!);
        p0.pss.push(m.total);
        p0.parts.push(m.byName);
      } finally {
        const family = descendants(view.pid!);
        await stop(view);
        await gone(family);
      }
      const hotkey = spawn(path.join(BIN, "p0_hotkey"), [], { env: desktop.env, stdio: ["ignore", "pipe", "ignore"] });
      try {
        let out = "";
        hotkey.stdout!.on("data", (c: Buffer) => (out += c.toString()));
        await until("p0_hotkey ready", () => out.includes("READY"));
        p0.presses.push(...(await pressLatency(desktop, xmessage.window, PRESSES)));
      } finally {
        await stop(hotkey);
      }
    };

    // Debian Chromium in app mode: the browser version's Main page and, in a second window, its
    // Capture page, signed in with the same account (its own cache of 2000 after the first round).
    const profile = mkdtempSync(path.join(tmpdir(), "mirelle-peers-chromium-"));
    let chromiumSignedIn = false;
    const runChromium = async () => {
      const before = new Set(readdirSync("/proc"));
      const context = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        headless: false,
        env: desktop.env as Record<string, string>,
        viewport: null,
        args: [`--app=${service.url}/`, "--window-size=1080,780", "--no-sandbox", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
      });
      try {
        const page = context.pages()[0] ?? (await context.waitForEvent("page"));
        await page.waitForLoadState("domcontentloaded");
        if (!chromiumSignedIn) {
          await page.evaluate(([t, e]) => {
            localStorage.setItem("zorv.token", t);
            localStorage.setItem("zorv.email", e);
          }, [account.token, account.email]);
          await page.reload();
          chromiumSignedIn = true;
        }
        await page.waitForFunction((key) => (JSON.parse(localStorage.getItem(key) ?? "{}").fragments ?? []).length >= 2000, `zorv.cache.v1:${account.email}`, { timeout: 120_000 });
        const popup = context.waitForEvent("page");
        await page.evaluate(() => window.open("/index.html?capture=1", "capture", "popup,width=560,height=200"));
        await (await popup).waitForLoadState("load");
        await sleep(IDLE_MS);
        // The browser process is the chromium started since `before`, whose parent is not chromium.
        const started = readdirSync("/proc").filter((e) => /^\d+$/.test(e) && !before.has(e)).map(Number);
        const root = started.find((pid) => {
          try {
            if (!readlinkSync(`/proc/${pid}/exe`).includes("chromium")) return false;
            const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
            const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
            return !readlinkSync(`/proc/${ppid}/exe`).includes("chromium");
          } catch {
            return false;
          }
        });
        if (!root) throw new Error("no Chromium browser process found");
        const m = pss(root);
        browser.pss.push(m.total);
        browser.parts.push(m.byName);
      } finally {
        await context.close();
      }
    };

    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 === 0 ? [runMirelle, runP0, runChromium] : [runP0, runChromium, runMirelle];
      const named = new Map<unknown, string>([[runMirelle, "mirelle"], [runP0, "p0"], [runChromium, "chromium"]]);
      for (const step of order) if (PROGRAMS.includes(named.get(step)!)) await step();
      console.log(`[peers] round ${round + 1} of ${ROUNDS} done, load ${loadavg()[0].toFixed(1)}`);
    }

    const mib = (x: number) => `${x.toFixed(0)} MiB`;
    const parts = (f: Figures) => {
      const names = new Set(f.parts.flatMap((p) => [...p.keys()]));
      return [...names].map((n) => `${n} ${median(f.parts.map((p) => p.get(n) ?? 0)).toFixed(0)}`).join(", ");
    };
    const ratio = (a: number, b: number) => (a / b).toFixed(2);
    const ms = (x: number) => `${x.toFixed(0)} ms`;
    print("rounds / presses per round per program", `${ROUNDS} / ${PRESSES}`);
    print("idle PSS, process tree, two windows: p0_webview", `median ${mib(median(p0.pss))} (${parts(p0)})`);
    print("idle PSS, process tree, two windows: Mirelle", `median ${mib(median(mirelle.pss))} (${parts(mirelle)})`);
    print("idle PSS, process tree, two windows: Chromium --app", `median ${mib(median(browser.pss))} (${parts(browser)})`);
    print("hotkey → window active: p0_hotkey", `p50 ${ms(median(p0.presses))}, p95 ${ms(quantile(p0.presses, 0.95))} (n=${p0.presses.length})`);
    print("hotkey → window active: Mirelle's Capture window", `p50 ${ms(median(mirelle.presses))}, p95 ${ms(quantile(mirelle.presses, 0.95))} (n=${mirelle.presses.length})`);
    print("start → first frame of the 2000-line page: p0_webview", `median ${ms(median(p0.start))} (${p0.start.map((x) => x.toFixed(0)).join(" ")})`);
    print("start → first drawn Day board, cache of 2000: Mirelle", `median ${ms(median(mirelle.start))} (${mirelle.start.map((x) => x.toFixed(0)).join(" ")})${late ? `, ${late} seen late` : ""}`);
    print("RATIO idle PSS Mirelle / p0_webview (goal ≤ 1.15)", ratio(median(mirelle.pss), median(p0.pss)));
    print("RATIO hotkey p95 Mirelle / p0_hotkey (goal ≤ 1.3)", ratio(quantile(mirelle.presses, 0.95), quantile(p0.presses, 0.95)));
    print("RATIO start Mirelle / p0_webview (goal ≤ 1.1)", ratio(median(mirelle.start), median(p0.start)));
    print("RATIO idle PSS Mirelle / Chromium --app (goal ≤ 0.6)", ratio(median(mirelle.pss), median(browser.pss)));
    print("load average before / after (1 min, 2 cores)", `${loadBefore[0].toFixed(1)} / ${loadavg()[0].toFixed(1)}`);
    const held = (measure: string, a: number, b: number, goal: number, what: string) => ({
      measure: `${measure} (${what})`, value: `${ratio(a, b)}×`, goal: `≤ ${goal}×`, met: a / b <= goal,
    });
    // A run of some of the programs tries a change; only a full run's ratios are the current figures.
    if (["mirelle", "p0", "chromium"].every((p) => PROGRAMS.includes(p))) recordFigures("peers", commandOf("bash bench/peers.sh", "PEERS_", ["PEERS_BIN_DIR"]), [
      held("idle PSS beside the bare engine", median(mirelle.pss), median(p0.pss), 1.15, `${mib(median(mirelle.pss))} / ${mib(median(p0.pss))}`),
      held("hotkey → window active, p95, beside the bare engine", quantile(mirelle.presses, 0.95), quantile(p0.presses, 0.95), 1.3,
        `${ms(quantile(mirelle.presses, 0.95))} / ${ms(quantile(p0.presses, 0.95))}`),
      held("start → first board beside the bare engine's first frame", median(mirelle.start), median(p0.start), 1.1, `${ms(median(mirelle.start))} / ${ms(median(p0.start))}`),
      held("idle PSS beside Chromium --app", median(mirelle.pss), median(browser.pss), 0.6, `${mib(median(mirelle.pss))} / ${mib(median(browser.pss))}`),
    ]);
  } finally {
    for (const s of stops.reverse()) await s().catch(() => {});
    await desktop.stop();
    await service.stop();
  }
});
