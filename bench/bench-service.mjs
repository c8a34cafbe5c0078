// The real service for the Node benches: started on a free loopback port with a temporary data
// directory, answering once it says where it listens.
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";

/** The 1, 5 and 15 minute load averages, as the benches print them. */
export const load = () => loadavg().map((x) => x.toFixed(2)).join(" ");

/**
 * @param {string} bin the service binary
 * @param {string} prefix the temporary data directory's name prefix
 * @returns {Promise<{ proc: import("node:child_process").ChildProcess; url: string; dataDir: string }>}
 */
export async function startBenchService(bin, prefix) {
  const dataDir = mkdtempSync(path.join(tmpdir(), prefix));
  const proc = spawn(bin, ["--port", "0", "--data-dir", dataDir], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let out = "";
    proc.stdout.on("data", (c) => {
      out += c;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) resolve(m[1]);
    });
    proc.on("exit", (code) => reject(new Error("service exited " + code)));
  });
  return { proc, url, dataDir };
}
