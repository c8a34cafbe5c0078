// Turns bench/results/*.json into bench/RESULTS.md: one table of the current figures. Run it after
// a benchmark (`./mirelle bench` does); the investigations behind the figures are in bench/notes/.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const benchDir = path.dirname(fileURLToPath(import.meta.url));
const resultsDir = path.join(benchDir, "results");

const cell = (v) => String(v ?? "—").replace(/\|/g, "\\|").replace(/\n/g, " ");
const met = (m) => (m === true ? "yes" : m === false ? "**no**" : "—");

export function table(records) {
  const shown = records.filter((r) => r.headline !== false);
  const rows = shown.map((r) => `| ${cell(r.measure)} | ${cell(r.value)} | ${cell(r.goal)} | ${met(r.met)} | ${cell(r.date)} | ${cell(r.machine)} | \`${cell(r.command)}\` |`);
  return [
    "# Benchmark figures",
    "",
    "The current figure of each measure (made by `node bench/results-table.mjs` from `bench/results/*.json`,",
    "which the benchmarks write). How they were found, and the figures before them: `bench/notes/`.",
    "",
    "| Measure | Value | Goal | Met | Date | Machine | Command |",
    "|---|---|---|---|---|---|---|",
    ...rows,
    "",
    `${records.length - shown.length} more figures of the same runs are in \`bench/results/\`; the design decisions they led to are in \`docs/decisions.md\`.`,
    "",
  ].join("\n");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const files = readdirSync(resultsDir).filter((f) => f.endsWith(".json")).sort();
  const records = files.flatMap((f) => JSON.parse(readFileSync(path.join(resultsDir, f), "utf8")));
  writeFileSync(path.join(benchDir, "RESULTS.md"), table(records));
  console.log(`bench/RESULTS.md: ${records.length} figures from ${files.length} files`);
}
