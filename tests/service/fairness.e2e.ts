// One account's backlog of 100,000 lines does not hold back another account's organising, and the
// processing poll of the busy account stays small. The backlog is written straight into the
// database while the service is stopped, as a burst of captures would leave it.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { psql } from "../support/postgres";
import { startService, testPostgres, type RunningService } from "../support/service";
import { call, codeLogin, waitUntil } from "./http";

const BACKLOG = 100_000;
let service: RunningService;
let busy = "";
let quiet = "";

function sql(statement: string): string {
  if (service.database) return psql(testPostgres(), new URL(service.database).pathname.slice(1), statement);
  return execFileSync("sqlite3", [path.join(service.dataDir, "mirelle.db"), statement], { timeout: 60_000 }).toString().trim();
}

function seedBacklog(userId: string): void {
  expect(userId).toMatch(/^[\w-]+$/);
  const at = new Date(Date.now() - 60_000).toISOString();
  const rows = service.database
    ? `SELECT i FROM generate_series(1, ${BACKLOG}) AS s(i)`
    : `WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ${BACKLOG}) SELECT i FROM k`;
  sql(
    "INSERT INTO fragments(id, user_id, content, content_hash, media_type, captured_at, ingested_at, channel, state) " +
      `SELECT 'f-backlog-' || i, '${userId}', '积压的第 ' || i || ' 条：明天下午三点和张伟开会', 'h' || i, 'text', '${at}', '${at}', 'hotkey', 'processing' ` +
      `FROM (${rows}) AS n ORDER BY i`,
  );
}

const waiting = () => Number(sql("SELECT count(*) FROM fragments WHERE id LIKE 'f-backlog-%' AND state = 'processing'"));

beforeAll(async () => {
  service = await startService();
  busy = await codeLogin(service, "busy@example.com");
  quiet = await codeLogin(service, "quiet@example.com");
  const busyId = (await call(service, "GET", "/api/me", { token: busy })).body.userId;
  await service.stop();
  seedBacklog(busyId);
  await service.start();
}, 180_000);
afterAll(async () => {
  await service?.stop();
});

describe("organising under one account's backlog", () => {
  it("finishes another account's capture while the backlog still waits", async () => {
    const started = Date.now();
    const sent = await call(service, "POST", "/api/fragments", {
      token: quiet, body: { content: "明天上午十点去银行", clientId: "quiet-1", capturedAt: new Date().toISOString() },
    });
    expect(sent.status).toBe(201);
    const id = sent.body.fragment.id;
    await waitUntil(async () => (await call(service, "GET", "/api/fragments?limit=10", { token: quiet })).body, (list: any[]) => list.find((f) => f.id === id)?.state === "ready", 60_000);
    const left = waiting();
    console.log(`quiet account's capture ready after ${Date.now() - started} ms; ${left} of ${BACKLOG} backlog lines still waiting`);
    // Taken in the batch after it became due, not after the backlog: nearly all of it still waits.
    expect(left).toBeGreaterThan(BACKLOG * 0.9);
  });

  it("keeps working through the backlog", async () => {
    const before = waiting();
    await waitUntil(async () => waiting(), (n) => n < before, 30_000);
  });

  it("answers the busy account's processing poll with a bounded list of ids", async () => {
    const res = await call(service, "GET", "/api/fragments/pending", { token: busy });
    expect(res.status).toBe(200);
    expect(res.body.fragments).toHaveLength(2000);
    expect(res.body.fragments[0]).toEqual({ id: `f-backlog-${BACKLOG}`, state: "processing" });
    expect(res.body.reminders.length).toBeLessThanOrEqual(200);
    expect(JSON.stringify(res.body).length).toBeLessThan(200_000);
  });
});
