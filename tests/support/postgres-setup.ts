// Global setup of the end-to-end run: one private PostgreSQL server for the suites that use it
// (the multi-instance and copy suites, and the service suites run with
// ZORV_TEST_DATABASE=postgresql). A run limited to other suites starts none.
import type { TestProject } from "vitest/node";
import { startPostgres, stopPostgres, type PgCluster } from "./postgres";
import { onPostgres, testSetting } from "./testSettings";

declare module "vitest" {
  export interface ProvidedContext {
    postgres: PgCluster | null;
  }
}

// The file filters given on the command line (arguments that are neither options nor their values).
function fileFilters(argv: string[]): string[] {
  const out: string[] = [];
  const start = argv.indexOf("run");
  for (let i = start < 0 ? 2 : start + 1; i < argv.length; i++) {
    const a = argv[i];
    if (a.startsWith("-")) {
      if (!a.includes("=") && ["--config", "-c", "--project", "--reporter", "--root", "-r", "--dir", "-t", "--testNamePattern"].includes(a)) i++;
      continue;
    }
    out.push(a);
  }
  return out;
}

export default async function setup(project: TestProject) {
  // A suite that runs another suite hands it its own server.
  const shared = testSetting("TEST_PG");
  if (shared) {
    project.provide("postgres", JSON.parse(shared) as PgCluster);
    return;
  }
  const filters = fileFilters(process.argv);
  const wanted =
    onPostgres() ||
    filters.length === 0 ||
    filters.some((f) => /instances|sqlite-copy|behind-nginx|honest-failures|^(tests\/)?service\/?$/.test(f));
  if (!wanted) {
    project.provide("postgres", null);
    return;
  }
  const cluster = await startPostgres();
  project.provide("postgres", cluster);
  return () => stopPostgres(cluster);
}
