// A database migrated by a build whose migration files had other names opens in this build with
// nothing applied twice and nothing missed: the records move to the new names, and the files it
// lacked are applied. Runs on the engine the suite runs on (ZORV_TEST_DATABASE).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { repoRoot } from "../support/paths";
import { createDatabase, databaseUrl, psql } from "../support/postgres";
import { startService, testPostgres, type RunningService } from "../support/service";
import { call, codeLogin, waitUntil } from "./http";
import { onPostgres } from "../support/testSettings";

const sqlDir = path.join(repoRoot, "service/sql", onPostgres() ? "pg" : "");

// The names files had before each number became unique, keyed by today's name.
const formerNames: Record<string, string> = {
  "003_topic_names_entity_aliases.sql": "002_topic_names_entity_aliases.sql",
  "004_work_claims.sql": "003_work_claims.sql",
  "005_brief_writing.sql": "004_brief_writing.sql",
  ...(onPostgres() ? { "006_fragment_arrival.sql": "005_fragment_arrival.sql" } : {}),
};
const currentFiles = readdirSync(sqlDir).filter((f) => f.endsWith(".sql")).sort();
const OLD_DATE = "2026-01-01 00:00:00";

/** An empty database and a way to run SQL in it, on the suite's engine. */
function emptyDatabase(): { dataDir: string; database?: string; sql: (q: string) => string } {
  const dataDir = mkdtempSync(path.join(tmpdir(), "mirelle-oldnames-"));
  if (!onPostgres()) {
    const file = path.join(dataDir, "mirelle.db");
    return { dataDir, sql: (q) => execFileSync("sqlite3", ["-bail", file], { input: q, timeout: 60_000 }).toString().trim() };
  }
  const name = createDatabase(testPostgres(), "oldnames");
  return { dataDir, database: databaseUrl(testPostgres(), name), sql: (q) => psql(testPostgres(), name, q) };
}

/**
 * Applies the files up to and including `lastApplied` (today's name) the way the older build did:
 * their text, recorded under the names they had then.
 */
function migrateWithFormerNames(sql: (q: string) => string, lastApplied: string): string[] {
  sql(`CREATE TABLE schema_migrations(name TEXT PRIMARY KEY, applied_at TEXT NOT NULL)${onPostgres() ? "" : " STRICT"}`);
  const applied = currentFiles.slice(0, currentFiles.indexOf(lastApplied) + 1);
  for (const file of applied) {
    const recorded = formerNames[file] ?? file;
    sql(`BEGIN;\n${readFileSync(path.join(sqlDir, file), "utf8")}\nINSERT INTO schema_migrations VALUES ('${recorded}', '${OLD_DATE}');\nCOMMIT;`);
  }
  return applied;
}

let service: RunningService | undefined;
afterEach(async () => {
  await service?.stop();
  service = undefined;
});

describe("a database migrated under the former migration names", () => {
  it("has the renamed files numbered once each", () => {
    const numbers = currentFiles.map((f) => f.slice(0, 3));
    expect(new Set(numbers).size).toBe(numbers.length);
    for (const [now, was] of Object.entries(formerNames)) {
      expect(currentFiles).toContain(now);
      expect(currentFiles).not.toContain(was);
    }
  });

  it.each([
    { lastApplied: currentFiles[currentFiles.length - 1], why: "everything applied" },
    { lastApplied: "004_work_claims.sql", why: "stopped after a renamed file" },
    { lastApplied: "002_digest_insights.sql", why: "stopped before the renamed files" },
  ])("opens with nothing applied twice or missed ($why)", async ({ lastApplied }) => {
    const db = emptyDatabase();
    const applied = migrateWithFormerNames(db.sql, lastApplied);

    // A file applied again would fail (its columns and tables exist) and stop the start.
    service = await startService({ dataDir: db.dataDir, database: db.database });

    const rows = db.sql("SELECT name || '|' || applied_at FROM schema_migrations ORDER BY name").split("\n");
    const recorded = rows.map((r) => r.split("|"));
    expect(recorded.map(([name]) => name)).toEqual(currentFiles);
    for (const [name, at] of recorded) {
      if (applied.includes(name)) expect(at, name).toBe(OLD_DATE);
      else expect(at, name).not.toBe(OLD_DATE);
    }

    // The schema is whole: a line is captured and organised.
    const token = await codeLogin(service, `oldnames${Date.now()}@example.com`);
    const made = await call(service, "POST", "/api/fragments", {
      token,
      body: { content: "明天下午三点和张伟开会", channel: "hotkey", clientId: `old-${Math.random()}`, capturedAt: new Date().toISOString() },
    });
    expect(made.status).toBeLessThan(300);
    await waitUntil(() => call(service!, "GET", "/api/fragments/pending", { token }), (a) => a.body.fragments.length === 0);

    // Opening it once more changes nothing.
    await service.stop();
    await service.start();
    expect(db.sql("SELECT name || '|' || applied_at FROM schema_migrations ORDER BY name").split("\n")).toEqual(rows);
  });
});
