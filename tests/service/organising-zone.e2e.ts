// Each account's days are its own: a service that others sign in to reads dates, reminders and
// weeks in the zone the account's client names (the x-timezone header), and in the machine's
// zone for a client that names none.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signIn, startService, type RunningService } from "../support/service";
import { call, waitUntil } from "./http";

let service: RunningService;
beforeAll(async () => {
  service = await startService({ env: { TZ: "Asia/Shanghai" } });
});
afterAll(async () => {
  await service?.stop();
});

// 2027-03-02 23:30 in New York is 2027-03-03 04:30 UTC and 12:30 in Shanghai.
const capturedAt = "2027-03-03T04:30:00.000Z";

async function remindedAt(zone: string | undefined, email: string, context: RegExp): Promise<string | undefined> {
  const { token } = await signIn(service, email);
  const headers: Record<string, string> = zone ? { "x-timezone": zone } : {};
  const sent = await call(service, "POST", "/api/fragments", {
    token, headers, body: { content: "明天下午三点和房东签合同", channel: "hotkey", clientId: `z-${Math.random()}`, capturedAt },
  });
  expect(sent.status).toBe(201);
  await waitUntil(() => call(service, "GET", "/api/fragments/pending", { token, headers }), (a) => a.body.fragments.length === 0);
  const f = ((await call(service, "GET", "/api/fragments?limit=10", { token, headers })).body as any[])[0];
  expect(f.contextDesc).toMatch(context);
  const all = await call(service, "GET", "/api/fragments/pending", { token, headers });
  return (all.body.reminders as any[]).find((r) => r.fragmentId === f.id)?.at;
}

describe("the account's own time zone", () => {
  it("reads 明天下午三点 in the zone the client names, and in the machine's without one", async () => {
    expect(await remindedAt("America/New_York", "ny@example.com", /^周二深夜/)).toBe("2027-03-03 15:00");
    expect(await remindedAt(undefined, "sh@example.com", /^周三中午/)).toBe("2027-03-04 15:00");
  });

  it("keeps a zone once learnt, and ignores names that are no zone", async () => {
    const { token } = await signIn(service, "ny@example.com");
    for (const bad of ["../../etc/passwd", "Mars/Olympus", "GMT+8"]) {
      const answer = await call(service, "GET", "/api/fragments?limit=1", { token, headers: { "x-timezone": bad } });
      expect(answer.status).toBe(200);
    }
    // A line sent without the header after the bad names is still read in New York's time.
    expect(await remindedAt(undefined, "ny@example.com", /^周二深夜/)).toBe("2027-03-03 15:00");
  });
});
