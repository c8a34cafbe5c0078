// The endpoints beside the table: answers to the digest's entries, weekly delivery, and insight
// rejections. Driven through the client's own functions for the signed-in user, and over plain
// HTTP for the second user and the refusals.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as api from "../../web/core/api";
import { storeCredentials } from "../../web/core/credentials";
import { resetRuntime, setRuntime } from "../../web/core/env";
import { startService, type RunningService } from "../support/service";
import { call, codeLogin, failure, waitUntil } from "./http";

let service: RunningService;
let mine = "";
let theirs = "";

const DAY = 86_400_000;

/** Back-dated lines through the capture endpoint, processed before this returns. */
async function seed(token: string, lines: [string, number][]): Promise<void> {
  for (const [k, [content, daysAgo]] of lines.entries()) {
    const answer = await call(service, "POST", "/api/fragments", {
      token,
      body: { content, channel: "hotkey", clientId: `seed-${k}-${Math.random()}`, capturedAt: new Date(Date.now() - daysAgo * DAY).toISOString() },
    });
    expect(answer.status).toBeLessThan(300);
  }
  await waitUntil(() => call(service, "GET", "/api/fragments/pending", { token }), (a) => a.body.fragments.length === 0);
}

const week: [string, number][] = [
  ["和客户开会，讨论方案", 0],
  ["写周报", 0],
  ["下班去跑步", 0],
  ["晚上又去跑步了", 0],
  ["周末去健身房跑步", 0],
  // Six weeks back, so the account's days cover the two windows an insight compares.
  ["读完《活着》", 42],
];

beforeAll(async () => {
  service = await startService();
  setRuntime({ serviceUrl: () => service.url });
  mine = await codeLogin(service, "digest-a@example.com");
  theirs = await codeLogin(service, "digest-b@example.com");
  storeCredentials(mine, "digest-a@example.com");
  await seed(mine, week);
  await seed(theirs, week);
});
afterAll(async () => {
  resetRuntime();
  await service?.stop();
});

describe("answers to the digest", () => {
  it("are recorded, repeat harmlessly and come back with the next pull", async () => {
    const [digest] = await api.fetchDigests();
    const entry = digest.entries[0];
    expect(entry.id).toMatch(/^e-/);
    expect(entry.responseOptions.length).toBeGreaterThan(0);
    const answer = entry.responseOptions[0];

    const first = await api.respondToDigestEntry(digest.id, entry.id!, answer);
    expect(first.entry).toMatchObject({ id: entry.id, consumed: true, currentResponse: answer });
    expect(await api.respondToDigestEntry(digest.id, entry.id!, answer)).toEqual(first);

    const [pulled] = await api.fetchDigests();
    expect(pulled.entries.find((e) => e.id === entry.id)).toMatchObject({ consumed: true, currentResponse: answer });
    expect(pulled.entries.filter((e) => e.consumed)).toHaveLength(1);
  });

  it("refuse unknown ids, another user's digest, answers not offered and missing sign-in", async () => {
    const [digest] = await api.fetchDigests();
    const entry = digest.entries[0];
    const [other] = (await call(service, "GET", "/api/digests", { token: theirs })).body;
    expect(other.id).not.toBe(digest.id);
    const path = (d: string, e: string) => `/api/digests/${d}/entries/${e}/response`;
    const cases: [string, string, string | undefined, unknown, number][] = [
      ["unknown digest", path("d-unknown", entry.id!), mine, { response: "值得继续" }, 404],
      ["unknown entry", path(digest.id, "e-unknown"), mine, { response: "值得继续" }, 404],
      ["my digest, their token", path(digest.id, entry.id!), theirs, { response: "值得继续" }, 404],
      ["their digest, my token", path(other.id, other.entries[0].id), mine, { response: "值得继续" }, 404],
      ["an answer not offered", path(digest.id, entry.id!), mine, { response: "随便" }, 400],
      ["no answer", path(digest.id, entry.id!), mine, {}, 400],
      ["not signed in", path(digest.id, entry.id!), undefined, { response: "值得继续" }, 401],
    ];
    for (const [name, p, token, body, status] of cases) {
      const answer = await call(service, "POST", p, { token, body });
      expect([name, answer.status]).toEqual([name, status]);
      expect(typeof answer.body.error).toBe("string");
    }
    expect(api.isNotFound(await failure(api.respondToDigestEntry("d-unknown", entry.id!, "值得继续")))).toBe(true);
    const [untouched] = (await call(service, "GET", "/api/digests", { token: theirs })).body;
    expect(untouched.entries.some((e: any) => e.consumed)).toBe(false);
  });
});

describe("weekly delivery", () => {
  it("stops with the digest's own action id only, once or twice alike, and starts again", async () => {
    const [digest] = await api.fetchDigests();
    const [other] = (await call(service, "GET", "/api/digests", { token: theirs })).body;
    expect(digest.subscribed).toBe(true);
    expect(digest.unsubscribeActionId).not.toBe(other.unsubscribeActionId);

    expect((await failure(api.unsubscribeDigest(other.unsubscribeActionId))).status).toBe(404);
    expect((await failure(api.unsubscribeDigest("u-unknown"))).status).toBe(404);
    expect((await failure(api.unsubscribeDigest(""))).status).toBe(400);
    expect(await api.fetchDigestDelivery()).toEqual({ enabled: true });

    expect(await api.unsubscribeDigest(digest.unsubscribeActionId)).toEqual({ enabled: false });
    expect(await api.unsubscribeDigest(digest.unsubscribeActionId)).toEqual({ enabled: false });
    expect(await api.fetchDigestDelivery()).toEqual({ enabled: false });
    const [kept] = await api.fetchDigests();
    expect(kept).toMatchObject({ id: digest.id, subscribed: false });  // the digest made so far stays
    expect((await call(service, "GET", "/api/digests/delivery", { token: theirs })).body).toEqual({ enabled: true });

    expect(await api.setDigestDelivery(true)).toEqual({ enabled: true });
    expect(await api.setDigestDelivery(true)).toEqual({ enabled: true });
    expect((await api.fetchDigests())[0].subscribed).toBe(true);
    expect((await call(service, "POST", "/api/digests/delivery", { token: mine, body: { enabled: "no" } })).status).toBe(400);
    expect((await call(service, "POST", "/api/digests/unsubscribe", { body: { actionId: digest.unsubscribeActionId } })).status).toBe(401);
  });
});

describe("delivery moment", () => {
  it("is none until chosen, kept per account, and a moment out of the week or the day is refused", async () => {
    const other = (await call(service, "GET", "/api/digests/delivery-time", { token: theirs })).body;
    expect(other).toEqual({ day: null, time: null });
    const chosen = await call(service, "POST", "/api/digests/delivery-time", { token: mine, body: { day: 5, time: "20:30" } });
    expect(chosen.body).toEqual({ day: 5, time: "20:30" });
    expect((await call(service, "GET", "/api/digests/delivery-time", { token: mine })).body).toEqual({ day: 5, time: "20:30" });
    expect((await call(service, "GET", "/api/digests/delivery-time", { token: theirs })).body).toEqual({ day: null, time: null });
    for (const body of [{ day: 7, time: "08:00" }, { day: -1, time: "08:00" }, { day: 1.5, time: "08:00" }, { day: "1", time: "08:00" },
      { day: 1, time: "24:00" }, { day: 1, time: "8:00" }, { day: 1, time: "08:60" }, { day: 1 }, { time: "08:00" }])
      expect((await call(service, "POST", "/api/digests/delivery-time", { token: mine, body })).status, JSON.stringify(body)).toBe(400);
    expect((await call(service, "GET", "/api/digests/delivery-time", { token: mine })).body).toEqual({ day: 5, time: "20:30" });
    expect((await call(service, "GET", "/api/digests/delivery-time", {})).status).toBe(401);
  });
});

describe("insight rejections", () => {
  it("none before the opt-in; a rejection is final, idempotent and the owner's alone", async () => {
    expect(await api.fetchInsights()).toEqual({ enabled: false, items: [] });
    const on = await api.toggleInsights(true);
    expect(on.items!.length).toBeGreaterThan(0);
    const insight = on.items![0];
    expect(insight.sourceFragIds.length).toBeGreaterThan(0);
    const theirsOn = (await call(service, "POST", "/api/insights/toggle", { token: theirs, body: { enabled: true } })).body;
    const their = theirsOn.items[0];
    expect(their.id).not.toBe(insight.id);

    expect((await failure(api.rejectInsight("i-unknown"))).status).toBe(404);
    expect((await failure(api.rejectInsight(their.id))).status).toBe(404);
    expect((await call(service, "POST", `/api/insights/${insight.id}/reject`, { token: theirs, body: {} })).status).toBe(404);
    expect((await call(service, "POST", `/api/insights/${insight.id}/reject`, { body: {} })).status).toBe(401);

    await api.rejectInsight(insight.id);
    await api.rejectInsight(insight.id);
    expect((await api.fetchInsights()).items!.map((i) => i.id)).not.toContain(insight.id);
    await api.toggleInsights(false);
    expect((await api.toggleInsights(true)).items!.map((i) => i.id)).not.toContain(insight.id);
    const theirsNow = (await call(service, "GET", "/api/insights", { token: theirs })).body;
    expect(theirsNow.items.map((i: any) => i.id)).toContain(their.id);
  });
});
