// Where a benchmark leaves its figures: bench/results/<bench>.json, one record per measure with the
// value, the goal it is held to and whether it met it, the day, the machine and the command that
// measured it. `node bench/results-table.mjs` turns the files into bench/RESULTS.md.
import { cpus, totalmem } from "node:os";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const resultsDir = path.join(path.dirname(fileURLToPath(import.meta.url)), "results");

/** The machine a figure was measured on, as the table names it. */
export function machine() {
  return `${cpus().length} cores, ${Math.round(totalmem() / 2 ** 30)} GiB`;
}

/** True when `binary` is the service of this checkout's build (the one bench/*.sh use), not a revision being compared. */
export function isTheBuild(binary) {
  const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
  return path.resolve(binary) === path.resolve(repo, process.env.ZORV_BUILD_DIR ?? "build", "service/mirelle-service");
}

/**
 * `base` preceded by the settings of this run that differ from the bench's defaults (environment
 * variables starting with `prefix`, less those the bench's own script sets).
 */
export function commandOf(base, prefix, setByScript = []) {
  const settings = Object.entries(process.env)
    .filter(([k]) => k.startsWith(prefix) && !setByScript.includes(k))
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([k, v]) => `${k}=${v}`);
  return [...settings, base].join(" ");
}

/**
 * A bench's `print(what, value)`: the figure goes to the output as before and is kept for recordFigures.
 * @param {string} tag
 * @param {number} width
 */
export function figureLog(tag, width) {
  /** @type {{ measure: string; value: string }[]} */
  const printed = [];
  const print = (what, value) => {
    console.log(`[${tag}] ${what.padEnd(width)} ${value}`);
    printed.push({ measure: `${tag}: ${what.trim()}`, value });
  };
  return { print, printed };
}

/**
 * Writes the figures of `bench` (replacing the file of its previous run). The table in RESULTS.md
 * shows the headline figures; the others stay in the file. A figure is a headline when it says so,
 * or else when `headlines` is not given or one of its patterns matches its measure.
 * @param {string} bench file name without .json, e.g. "shell"
 * @param {string} command the command that measures them, e.g. "bash bench/shell.sh"
 * @param {{ measure: string; value: string; goal?: string; met?: boolean | null; headline?: boolean }[]} figures
 * @param {{ headlines?: RegExp[] }} [options]
 */
export function recordFigures(bench, command, figures, { headlines } = {}) {
  mkdirSync(resultsDir, { recursive: true });
  const date = new Date().toISOString().slice(0, 10);
  const headline = (f) => f.headline ?? (!headlines || headlines.some((h) => h.test(f.measure)));
  const records = figures.map((f) => ({
    measure: f.measure, value: f.value, goal: f.goal ?? null, met: f.met ?? null, headline: headline(f), date, machine: machine(), command,
  }));
  writeFileSync(path.join(resultsDir, `${bench}.json`), JSON.stringify(records, null, 2) + "\n");
}
