// Failures the client can act on: a full disk answers 507 and a lost database 503, both with
// Retry-After and the product's own text, nothing stored in part, and the service carries on once
// the space or the database is back.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, statfsSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { createDatabase, databaseUrl, psql } from "../support/postgres";
import { startService, testPostgres } from "../support/service";
import { call, codeLogin } from "./http";
import { onPostgres } from "../support/testSettings";

const CHINESE = /[\u4e00-\u9fff]/;

/** A small filesystem of its own (tmpfs), where the disk can really run full; null where mounting is not allowed. */
function smallDisk(megabytes: number): { dir: string; unmount: () => void } | null {
  const dir = mkdtempSync(path.join(tmpdir(), "mirelle-full-"));
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", `size=${megabytes}m,mode=0755`, "tmpfs", dir], { stdio: "pipe" });
  } catch {
    rmSync(dir, { recursive: true, force: true });
    return null;
  }
  return {
    dir,
    unmount: () => {
      execFileSync("umount", [dir]);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

const disk = onPostgres() ? null : smallDisk(16);

describe("a full disk", () => {
  it.skipIf(!disk)("answers 507 with Retry-After and stores nothing in part; captures go in again once there is room", async () => {
    const dataDir = path.join(disk!.dir, "data");
    mkdirSync(dataDir);
    const service = await startService({ dataDir });
    try {
      const token = await codeLogin(service, "full-disk@example.com");
      // Fill what is left but a little with a file of our own.
      const { bavail, bsize } = statfsSync(disk!.dir);
      const filler = path.join(disk!.dir, "filler");
      writeFileSync(filler, Buffer.alloc(Math.max(0, Number(bavail) * Number(bsize) - 256 * 1024)));

      const line = (n: number) => ({ content: `第 ${n} 条：${"满".repeat(6000)}`, clientId: `full-${n}`, capturedAt: new Date().toISOString() });
      let refused: Awaited<ReturnType<typeof call>> | undefined;
      const stored: string[] = [];
      for (let n = 0; n < 400 && !refused; n++) {
        const res = await call(service, "POST", "/api/fragments", { token, body: line(n) });
        if (res.status === 201) stored.push(`full-${n}`);
        else refused = res;
      }
      expect(refused?.status).toBe(507);
      expect(refused?.body.error).toBe("服务器的存储空间满了，这次没有保存，请稍后再试");
      expect(Number(refused?.headers.get("retry-after"))).toBeGreaterThan(0);

      // What was stored before is all there, and the refused line is not there at all.
      const list = (await call(service, "GET", "/api/fragments?limit=5000", { token })).body as { clientId: string }[];
      expect(list.map((f) => f.clientId).sort()).toEqual([...stored].sort());
      expect((await call(service, "GET", "/api/health")).status).toBe(200);

      rmSync(filler);
      const again = await call(service, "POST", "/api/fragments", { token, body: line(stored.length) });
      expect(again.status).toBe(201);
    } finally {
      await service.stop();
      disk!.unmount();
    }
  });
});

describe("a lost database", () => {
  it("answers 503 with Retry-After and the product's text, not a 401 or a 500", async () => {
    const name = createDatabase(testPostgres(), "lost");
    const service = await startService({ database: databaseUrl(testPostgres(), name) });
    try {
      const token = await codeLogin(service, "lost-db@example.com");
      expect((await call(service, "POST", "/api/fragments", { token, body: { content: "数据库还在" } })).status).toBe(201);
      psql(testPostgres(), "postgres", `DROP DATABASE ${name} WITH (FORCE)`);
      for (const [method, p, body] of [
        ["POST", "/api/fragments", { content: "数据库不在了", clientId: "lost-1" }],
        ["GET", "/api/fragments", undefined],
        ["GET", "/api/me", undefined],
      ] as const) {
        const res = await call(service, method, p, { token, body });
        expect(res.status, `${method} ${p}`).toBe(503);
        expect(res.body.error, `${method} ${p}`).toBe("数据库暂时连不上，请稍后再试");
        expect(res.body.error).toMatch(CHINESE);
        expect(Number(res.headers.get("retry-after")), `${method} ${p}`).toBeGreaterThan(0);
      }
    } finally {
      await service.stop();
    }
  });
});
