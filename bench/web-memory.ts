// Private memory of the web processes under a shell, read from /proc, for the soak benches.
import { readFileSync } from "node:fs";
import { descendants } from "../tests/desktop/shell-harness";

export function webProcesses(root: number): number[] {
  return descendants(root).filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
}

/** The same kinds summed over the web processes, and each web process's `anon` by pid. */
export function webKindsByProcess(root: number): { total: Record<string, number>; anon: Record<number, number> } {
  const kinds: Record<string, number> = { heap: 0, anon: 0, file: 0 };
  const anon: Record<number, number> = {};
  for (const pid of webProcesses(root)) {
    let text: string;
    try {
      text = readFileSync(`/proc/${pid}/smaps`, "utf8");
    } catch {
      continue;
    }
    let kind = "anon";
    for (const line of text.split("\n")) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (head) {
        const name = head[1];
        kind = name === "[heap]" ? "heap" : name === "" || name.startsWith("[anon") ? "anon" : name.startsWith("[") ? "other" : "file";
        continue;
      }
      const field = /^(Private_Dirty|Private_Clean):\s+(\d+) kB/.exec(line);
      if (!field) continue;
      kinds[kind] = (kinds[kind] ?? 0) + Number(field[2]) / 1024;
      if (kind === "anon") anon[pid] = (anon[pid] ?? 0) + Number(field[2]) / 1024;
    }
  }
  return { total: kinds, anon };
}
