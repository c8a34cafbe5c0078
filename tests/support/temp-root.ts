import { chmodSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

// Suites and benchmarks make temporary homes, data folders and profiles, and the programs they
// start make their own. One folder per run holds them all (TMPDIR is inherited by the test workers
// and every program they start) and goes when the run ends, so runs leave nothing behind in the
// system's temporary folder.
export default function setup() {
  const root = mkdtempSync(path.join(tmpdir(), "mirelle-e2e-"));
  // Others may pass through but not list it: run as root, the suites' database server runs as
  // nobody in a folder of its own in here.
  chmodSync(root, 0o711);
  process.env.TMPDIR = root;
  return () => rmSync(root, { recursive: true, force: true });
}
