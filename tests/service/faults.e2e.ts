// Faults: the service killed in the middle of a stream of captures, and one capture sent twice at once.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { serviceBinary } from "../support/paths";
import { startService, type RunningService } from "../support/service";
import { call, codeLogin, proveIdentity, waitUntil } from "./http";

let service: RunningService;
let token = "";

beforeAll(async () => {
  service = await startService();
  token = await codeLogin(service, "faults@example.com");
});
afterAll(async () => {
  await service?.stop();
});

const capture = (n: number) => ({
  content: `第 ${n} 条：明天下午三点和张伟开会`,
  channel: "hotkey",
  clientId: `kill-${n}`,
  capturedAt: new Date(Date.UTC(2026, 11, 15, 0, 0, 0, n)).toISOString(),
});

async function storedByClientId(): Promise<Map<string, string[]>> {
  const res = await call(service, "GET", "/api/fragments?limit=5000", { token });
  expect(res.status).toBe(200);
  const byClient = new Map<string, string[]>();
  for (const f of res.body) byClient.set(f.clientId, [...(byClient.get(f.clientId) ?? []), f.id]);
  return byClient;
}

describe("faults", () => {
  it("a kill during 1000 captures keeps the file sound and every acknowledged capture", async () => {
    const total = 1000;
    const acked = new Map<number, string>();
    let next = 0;
    let killed = false;
    const sender = async () => {
      while (!killed && next < total) {
        const n = next++;
        try {
          const res = await call(service, "POST", "/api/fragments", { token, body: capture(n) });
          if (res.status >= 200 && res.status < 300) acked.set(n, res.body.fragment.id);
        } catch {
          return; // the service is gone
        }
      }
    };
    const senders = Array.from({ length: 8 }, sender);
    await waitUntil(async () => acked.size, (n) => n >= 300, 60_000);
    killed = true;
    await service.kill();
    await Promise.all(senders);
    expect(acked.size).toBeLessThan(total);

    if (!service.database) {
      const db = path.join(service.dataDir, "mirelle.db");
      expect(execFileSync("sqlite3", [db, "PRAGMA integrity_check"]).toString().trim()).toBe("ok");
    }

    await service.start();
    const stored = await storedByClientId();
    for (const [n, id] of acked) expect(stored.get(`kill-${n}`), `capture ${n}`).toEqual([id]);

    // The client retries what it never heard back about; nothing is stored twice.
    for (let n = 0; n < total; n++) {
      if (acked.has(n)) continue;
      const res = await call(service, "POST", "/api/fragments", { token, body: capture(n) });
      expect(res.status === 200 || res.status === 201).toBe(true);
    }
    const after = await storedByClientId();
    expect(after.size).toBe(total);
    for (const ids of after.values()) expect(ids).toHaveLength(1);
    // Fragments that were in processing at the kill are finished after the restart.
    await waitUntil(async () => (await call(service, "GET", "/api/fragments/pending", { token })).body.fragments.length, (n) => n === 0, 60_000);
  });

  it("the same clientId sent at once stores one row", async () => {
    const body = { content: "同一条，同时发出", channel: "hotkey", clientId: "twice-at-once", capturedAt: new Date().toISOString() };
    const answers = await Promise.all(Array.from({ length: 16 }, () => call(service, "POST", "/api/fragments", { token, body })));
    for (const a of answers) expect([200, 201]).toContain(a.status);
    expect(new Set(answers.map((a) => a.body.fragment.id)).size).toBe(1);
    expect(answers.filter((a) => a.body.duplicate === false)).toHaveLength(1);
    expect((await storedByClientId()).get("twice-at-once")).toHaveLength(1);
  });
});

describe("password guesses sent at once", () => {
  it("get at most five judged; the rest meet the lock", async () => {
    const email = "guessed@example.com";
    const owner = await codeLogin(service, email);
    await proveIdentity(service, owner, email);
    expect((await call(service, "POST", "/api/me/password", { token: owner, body: { password: "correct horse" } })).status).toBe(200);

    const guess = (n: number) =>
      call(service, "POST", "/api/auth/login", {
        body: { email, password: `guess number ${n}`, deviceId: "g", deviceName: "Guess" },
      });
    const answers = await Promise.all(Array.from({ length: 30 }, (_, n) => guess(n)));
    const judged = answers.filter((a) => a.status === 401);
    const locked = answers.filter((a) => a.status === 429);
    expect(judged).toHaveLength(5);
    expect(locked).toHaveLength(25);
    for (const a of locked) expect(Number(a.headers.get("retry-after"))).toBeGreaterThan(0);
  });
});

describe("stopping", () => {
  // A stop signal that arrives the moment the service says it is ready used to be lost, leaving a
  // service that only SIGKILL could end.
  it("exits cleanly on SIGTERM sent right after the ready line", async () => {
    for (let i = 0; i < 10; i++) {
      const dataDir = mkdtempSync(path.join(tmpdir(), "mirelle-stop-"));
      const proc = spawn(serviceBinary, ["--port", "0", "--data-dir", dataDir], { stdio: ["ignore", "pipe", "inherit"] });
      const exited = new Promise<number | null>((resolve) => proc.once("exit", (code) => resolve(code)));
      await new Promise<void>((resolve) => proc.stdout!.on("data", (c: Buffer) => c.toString().includes("listening on") && resolve()));
      proc.kill("SIGTERM");
      expect(await exited).toBe(0);
    }
  });
});
