// Two or more builds of the shell started in turn, interleaved, from one home signed in with 2000
// cached fragments, for trying a front-end change against the build before it on a noisy machine.
// Per start: start → first drawn Day board and, of that, start → the Main page's navigation; the
// Main page's own marks (first paint, load, the first card in the DOM, the frame after it, any
// performance.mark() of the build, elements then in the page); and 8 s later the web process's
// anonymous memory and malloc heap. PEERS_BUILDS names the shell binaries, PEERS_ROUNDS the rounds;
// PEERS_FONTS=1 also prints, per page, the serif faces declared and loaded by weight.
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { it } from "vitest";
import { signIn, startService } from "../../tests/support/service";
import { descendants, sleep, startDesktop, startShell, until } from "../../tests/desktop/shell-harness";
import { makeFragments } from "../../tests/support/streamFixture";
import { signedInHome } from "./signedInHome";

const BUILDS = (process.env.PEERS_BUILDS ?? "build/native/mirelle").split(",");
const ROUNDS = Number(process.env.PEERS_ROUNDS ?? 3);
const IDLE_MS = Number(process.env.PEERS_IDLE_MS ?? 8000);
const COUNT = 2000;

// Marks in page time (ms since navigation start); the hidden Capture page draws no frames.
const PROBE = `
window.__marks = {};
const mark = (n) => { if (!(n in window.__marks)) window.__marks[n] = Math.round(performance.now()); };
new PerformanceObserver((l) => { for (const e of l.getEntries()) mark(e.name); }).observe({ type: "paint", buffered: true });
addEventListener("load", () => mark("load"));
// Marks a build under trial sets with performance.mark(), each at its first occurrence.
new PerformanceObserver((l) => { for (const e of l.getEntries()) if (!(e.name in window.__marks)) window.__marks[e.name] = Math.round(e.startTime); }).observe({ type: "mark", buffered: true });
if (location.pathname !== "/capture.html" && !new URLSearchParams(location.search).has("capture")) {
  const seen = () => document.querySelector(".zorv-day__item");
  const report = () => {
    mark("card in DOM");
    requestAnimationFrame(() => { mark("board drawn"); window.__firstBoardAt = Date.now(); window.__elements = document.getElementsByTagName("*").length; });
  };
  // The probe runs once the document has been parsed and its scripts have run: a board drawn by
  // then is already in the document. The navigation's own marks say when that was.
  const nav = performance.getEntriesByType("navigation")[0];
  if (nav) { window.__marks["dom interactive"] = Math.round(nav.domInteractive); window.__marks["DOMContentLoaded"] = Math.round(nav.domContentLoadedEventEnd); }
  if (seen()) report();
  else {
    const mo = new MutationObserver(() => {
      if (!seen()) return;
      mo.disconnect();
      report();
    });
    mo.observe(document, { childList: true, subtree: true });
  }
}`;

const FONTS = `const c = {}; for (const f of document.fonts) if (f.family.includes("Serif")) { const k = f.weight + " " + f.status; c[k] = (c[k] ?? 0) + 1; } return JSON.stringify(c);`;

function anonymous(pid: number): { anon: number; heap: number } {
  let name = "";
  let anon = 0;
  let heap = 0;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) name = head[1];
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss && name === "") anon += Number(pss[1]) / 1024;
    if (pss && name === "[heap]") heap += Number(pss[1]) / 1024;
  }
  return { anon, heap };
}

/** PSS in MiB of one process, from its smaps rollup. */
function pssOf(pid: number): number {
  const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
  return m ? Number(m[1]) / 1024 : 0;
}

it("builds of the shell side by side", async () => {
  const service = await startService();
  const desktop = await startDesktop();
  try {
    const account = await signIn(service);
    for (const [i, f] of makeFragments(COUNT, { days: 30 }).entries()) {
      const res = await fetch(service.url + "/api/fragments", {
        method: "POST",
        headers: { "content-type": "application/json", authorization: "Bearer " + account.token },
        body: JSON.stringify({ content: f.content, channel: "hotkey", clientId: `builds-${i}`, capturedAt: f.capturedAt }),
      });
      if (!res.ok) throw new Error(`seed ${i}: ${res.status}`);
    }
    const env = { ZORV_SERVICE_URL: service.url };
    const home = await signedInHome(desktop, account, env, COUNT, BUILDS[0]);

    for (let round = 0; round < ROUNDS; round++) {
      for (const build of round % 2 === 0 ? BUILDS : [...BUILDS].reverse()) {
        const started = Date.now();
        const shell = await startShell(desktop, home, env, build, PROBE);
        try {
          const at = await until("the first Day board", () => shell.eval<number | null>("main", "return window.__firstBoardAt ?? null").then((v) => v ?? undefined), 60_000);
          const marks = await shell.eval<Record<string, number>>("main", "return window.__marks");
          const navigationAt = await shell.eval<number>("main", "return performance.timeOrigin");
          const elements = await shell.eval<number>("main", "return window.__elements");
          await sleep(IDLE_MS);
          const processes = descendants(shell.pid);
          const tree = processes.map(pssOf).reduce((a, b) => a + b, 0);
          const web = processes.filter((p) => readFileSync(`/proc/${p}/comm`, "utf8").startsWith("WebKitWebProces")).map(anonymous);
          const inOrder = Object.entries(marks).sort((a, b) => a[1] - b[1]).map(([k, v]) => `${k} ${v}`).join(", ");
          console.log(
            `[builds] ${build}: start → first board ${at - started} ms, of which start → the Main page's navigation ${Math.round(navigationAt - started)} ms; page: ${inOrder}; ${elements} elements; ` +
              `web process anonymous ${web.map((w) => w.anon.toFixed(1)).join(" + ")} MiB, heap ${web.map((w) => w.heap.toFixed(1)).join(" + ")} MiB; ` +
              `tree PSS ${tree.toFixed(0)} MiB; load ${loadavg()[0].toFixed(1)}`,
          );
          if (process.env.PEERS_FONTS) console.log(`[builds]   serif faces: Main ${await shell.eval<string>("main", FONTS)}, Capture ${await shell.eval<string>("capture", FONTS)}`);
        } finally {
          await shell.stop();
        }
      }
    }
  } finally {
    await desktop.stop();
    await service.stop();
  }
});
