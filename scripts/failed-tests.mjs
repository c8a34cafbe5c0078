// Prints the tests that failed in vitest's JSON reports, one line each with the first line of the
// error, so the end of a long test log says what broke without scrolling back through every layer.
import { readFileSync, existsSync } from "node:fs";
import { relative } from "node:path";

for (const file of process.argv.slice(2)) {
  if (!existsSync(file)) continue;
  const report = JSON.parse(readFileSync(file, "utf8"));
  for (const suite of report.testResults ?? []) {
    const where = relative(process.cwd(), suite.name);
    const failed = (suite.assertionResults ?? []).filter((t) => t.status === "failed");
    if (failed.length === 0 && suite.status === "failed") {
      console.log(`  ${where}: ${firstLine(suite.message)}`);
    }
    for (const t of failed) {
      console.log(`  ${where} > ${t.fullName}: ${firstLine(t.failureMessages?.[0])}`);
    }
  }
}

function firstLine(text) {
  return String(text ?? "").split("\n").find((l) => l.trim() !== "")?.trim().slice(0, 300) ?? "";
}
