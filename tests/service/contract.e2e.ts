// The front end's own API client (web/core/api) against the real service: every endpoint, the
// shapes the client reads, and the failures it must be able to show.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as api from "../../web/core/api";
import { storeCredentials } from "../../web/core/credentials";
import { resetRuntime, setRuntime } from "../../web/core/env";
import * as records from "../../web/core/records";
import { pullAll } from "../../web/core/sync";
import { weekKey } from "../../web/core/text";
import { latestCode, startService, type RunningService } from "../support/service";
import { call, failure, waitUntil } from "./http";
import {
  ACCOUNT, BRIEF, DIGEST, ENTITY, FOLDER, FRAGMENT, HISTORY, INSIGHT, LEDGER, MEMO, REMINDER, SESSION, TOPIC, expectShape, expectShapes,
} from "./shapes";

let service: RunningService;
const email = "contract@example.com";

beforeAll(async () => {
  service = await startService();
  setRuntime({ serviceUrl: () => service.url });
});
afterAll(async () => {
  resetRuntime();
  await service?.stop();
});

describe("the client against the service", () => {
  let fragmentId = "";

  it("signs in by code and creates the account once", async () => {
    expect(await api.captchaConfig()).toEqual({ appId: null });
    await api.requestCode("email", email, "login");
    expect(await api.loginWithCode("email", ` ${email} `, latestCode(service.dataDir, email), true)).toBe(true);
    expect(api.getToken()).not.toBe("");
    expectShape(await api.fetchAccount(), ACCOUNT, "account");

    const wrong = await failure(api.loginWithCode("email", email, "12345", true));
    expect(wrong.status).toBe(400);
    expect(wrong.message).toMatch(/[\u4e00-\u9fff]/);
  });

  it("answers every full-pull read with its shape, lists never missing", async () => {
    expect(await api.fetchFragments()).toEqual([]);
    expect(await api.fetchTopics()).toEqual([]);
    expectShape(await api.fetchFolders(), [FOLDER], "folders");
    expect(await api.fetchEntities()).toEqual([]);
    expect(await api.fetchDigests()).toEqual([]);
    expect(await api.fetchInsights()).toEqual({ enabled: false, items: [] });
    expectShape(await api.fetchUsage(), LEDGER, "ledger");
    expect(await api.fetchMemos()).toEqual([]);
    expect(await api.fetchPending()).toEqual({ fragments: [], reminders: [] });
  });

  it("accepts a capture in processing, once per clientId, and finishes it in the background", async () => {
    const capturedAt = new Date().toISOString();
    const first = await api.submitCapture("明天下午三点和张伟开会，讨论《增长黑客》里的方案", "client-1", capturedAt);
    expect(first.ok).toBe(true);
    if (!first.ok) return;
    expectShape(first.fragment, FRAGMENT, "fragment");
    expect(first.fragment.state).toBe("processing");
    expect(first.fragment.clientId).toBe("client-1");
    expect(first.fragment.capturedAt).toBe(capturedAt);
    expect(first.duplicate).toBe(false);
    fragmentId = first.fragment.id;
    expect(fragmentId.startsWith("local-")).toBe(false);

    const again = await api.submitCapture("明天下午三点和张伟开会，讨论《增长黑客》里的方案", "client-1", capturedAt);
    expect(again.ok && again.duplicate && again.fragment.id === fragmentId).toBe(true);

    const pending = await api.fetchPending();
    expect(pending.fragments.map((f) => f.id)).toContain(fragmentId);
    await waitUntil(api.fetchPending, (p) => p.fragments.length === 0);

    const [done] = await api.fetchFragments();
    expectShape(done, FRAGMENT, "fragment");
    expect(done).toMatchObject({ id: fragmentId, state: "ready", modelVersion: "rule-engine-v1", processLocation: "local", category: "工作" });
    expect(done.deep ?? undefined).toBeUndefined();
    expect(done.entityRefs.length).toBeGreaterThanOrEqual(2);
    const reminders = (await api.fetchPending()).reminders;
    expect(reminders).toHaveLength(1);
    expectShape(reminders[0], REMINDER, "reminder");
    expect(reminders[0]).toMatchObject({ fragmentId, confidence: "high" });
  });

  it("serves the derived records with their shapes", async () => {
    const topics = await api.fetchTopics();
    expect(topics).toHaveLength(1);
    expectShape(topics[0], TOPIC, "topic");
    expectShape(topics[0].brief, BRIEF, "topic.brief");
    const entities = await api.fetchEntities();
    expectShapes(entities, ENTITY, "entities");
    expect(entities.map((e) => e.displayName).sort()).toEqual(["张伟", "增长黑客"].sort());
    expectShape(await api.fetchEntityHistory(entities[0].id), HISTORY, "history");
    const digests = await api.fetchDigests();
    expect(digests).toHaveLength(1);
    expectShape(digests[0], DIGEST, "digest");
    expect(digests[0].statsSummary.total).toBe(1);
    const brief = await api.fetchTopicBrief(topics[0].id, weekKey(new Date().toISOString()));
    expect(brief.pending).toBe(false);
    expectShape(brief.brief, BRIEF, "brief");
    expect(brief.brief.sentences[0].fragIds).toEqual([fragmentId]);
    expect((await api.fetchTopicBrief(topics[0].id, "2020-W01")).brief.sentences).toEqual([]);
    const folders = await api.fetchFolders();
    expectShapes(folders, FOLDER, "folders");
    expect(folders.find((f) => f.id === topics[0].mountedFolderId)?.recursiveCount).toBe(1);
  });

  it("applies every kind of correction and answers the corrected fragment", async () => {
    const steps: [api.Correction, (f: any) => void][] = [
      [{ field: "category", oldValue: "工作", newValue: "读书会" }, (f) => expect(f.category).toBe("读书会")],
      [{ field: "tag-add", newValue: "待办" }, (f) => expect(f.tags).toContain("待办")],
      [{ field: "tag-remove", oldValue: "待办" }, (f) => expect(f.tags).not.toContain("待办")],
      [{ field: "entity-remove", oldValue: "张伟" }, (f) => expect(f.entityRefs).toHaveLength(1)],
      [{ field: "summary", newValue: "和张伟开会" }, (f) => expect(f.summary).toBe("和张伟开会")],
      [{ field: "reminder-reject", note: "开会" }, () => undefined],
    ];
    for (const [correction, check] of steps) {
      const answer = await api.correctFragment(fragmentId, correction);
      expectShape(answer.fragment, FRAGMENT, correction.field);
      check(answer.fragment);
    }
    expect((await api.fetchPending()).reminders).toEqual([]);
    expect((await api.fetchTopics()).map((t) => t.name)).toContain("读书会");
    expect((await failure(api.correctFragment("f-missing", { field: "summary", newValue: "x" }))).status).toBe(404);
  });

  it("creates and deletes memos, counts folder use, switches insights", async () => {
    const memo = await api.createMemo(fragmentId, "2026-12-18", "开会");
    expect(memo).not.toBeNull();
    expectShape(memo, MEMO, "memo");
    expect(await api.fetchMemos()).toEqual([memo]);
    expect(await api.createMemo(fragmentId, null, "   ")).toBeNull();
    await api.deleteMemo(memo!.id);
    expect(await api.fetchMemos()).toEqual([]);

    const cell = (await api.fetchFolders()).find((f) => f.depth === 2)!;
    api.pingFolderUsage(cell.id, "open");
    await waitUntil(api.fetchFolders, (list) => (list.find((f) => f.id === cell.id)?.usageScore ?? 0) >= 3);

    const on = await api.toggleInsights(true);
    expect(Array.isArray(on.items)).toBe(true);
    const insights = await api.fetchInsights();
    expect(insights.enabled).toBe(true);
    expectShape(insights.items, [INSIGHT], "insights.items");
    await api.toggleInsights(false);
  });

  it("renames, merges and undoes topics", async () => {
    await api.submitCapture("周末复习英语单词", "client-2", new Date().toISOString());
    await waitUntil(api.fetchPending, (p) => p.fragments.length === 0);
    let topics = await api.fetchTopics();
    const study = topics.find((t) => t.name === "学习")!;
    const club = topics.find((t) => t.name === "读书会")!;
    await api.renameTopic(study.id, "英语");
    expect((await failure(api.renameTopic(club.id, "英语"))).status).toBe(409);
    await api.mergeTopic(study.id, club.id);
    topics = await api.fetchTopics();
    expect(topics.find((t) => t.id === study.id)).toBeUndefined();
    const merged = topics.find((t) => t.id === club.id)!;
    expect(merged.memberCount).toBe(2);
    const index = merged.events.length - 1;
    expect(merged.events[index]).toMatchObject({ type: "merged", movedCount: 1, relatedTopicIds: [study.id], undoable: true });
    await api.undoTopicEvent(club.id, index);
    expect((await api.fetchTopics()).find((t) => t.id === study.id)?.displayName).toBe("英语");
    expect((await failure(api.undoTopicEvent(club.id, index))).status).toBe(400);
    expect((await failure(api.renameTopic("t-missing", "x"))).status).toBe(404);
  });

  it("fills every collection through the sync engine's full pull", async () => {
    expect(await pullAll()).toEqual({ ok: true, live: true });
    expect(records.fragments.map((f) => f.clientId).sort()).toEqual(["client-1", "client-2"]);
    expect(records.topics.length).toBeGreaterThanOrEqual(2);
    expect(records.folders.length).toBeGreaterThan(0);
    expect(records.digest.id).not.toBe("");
    expect(records.digest.statsSummary.total).toBe(2);
    expect(records.ledger.period).toMatch(/^\d{4}-\d{2}$/);
    for (const e of records.entities) expect(records.entityHistories[e.id]?.modelVersion).toBe("rule-engine-v1");
  });

  it("answers the client version and the account endpoints", async () => {
    expect(await api.fetchAppVersion()).toEqual({ builtAt: "2026-11-13 15:28" });

    const guarded = await failure(api.setPassword("correct horse 1"));
    expect(guarded.status).toBe(403);
    expect(guarded.needVerify).toBe(true);
    await api.requestCode("email", email, "verify");
    await api.verifyIdentity("email", email, latestCode(service.dataDir, email));
    await api.setPassword("correct horse 1");
    expect((await api.fetchAccount()).hasPassword).toBe(true);

    const phone = "13800138000";
    await api.requestCode("phone", "138 0013 8000", "bind");
    await api.bindIdentity("phone", phone, latestCode(service.dataDir, phone));
    const account = await api.fetchAccount();
    expect(account.idents.map((i) => [i.kind, i.value, i.masked])).toEqual([
      ["phone", phone, "138****8000"],
      ["email", email, "co***@example.com"],
    ]);
    await api.unbindIdentity("phone");
    expect((await failure(api.unbindIdentity("email"))).status).toBe(400);

    // A second device by password; the first sees it and can end it.
    const mine = api.getToken();
    await api.loginWithPassword(email, "correct horse 1");
    const other = api.getToken();
    storeCredentials(mine, email);  // back on the first device
    const sessions = await api.listSessions();
    expectShapes(sessions, SESSION, "sessions");
    expect(sessions.filter((s) => s.current)).toHaveLength(1);
    const second = sessions.find((s) => !s.current)!;
    await api.endSession(second.id);
    expect((await call(service, "GET", "/api/me", { token: other })).status).toBe(401);
    await api.endOtherSessions();

    for (const format of ["markdown", "json"] as const) {
      const file = await api.exportData(format);
      expect(file.filename).toMatch(format === "json" ? /\.json$/ : /\.md$/);
      expect(file.content).toContain("张伟");
    }
    expect(JSON.parse((await api.exportData("json")).content).fragments).toHaveLength(2);
  });

  it("deletes with a grace period in which a login takes the deletion back", async () => {
    const before = (await api.fetchAccount()).userId;
    await api.deleteAccount();
    const after = await failure(api.fetchAccount());
    expect(after.status).toBe(401);
    api.logout();
    await api.requestCode("email", email, "login");
    expect(await api.loginWithCode("email", email, latestCode(service.dataDir, email), true)).toBe(false);
    const account = await api.fetchAccount();
    expect(account.userId).toBe(before);
    expect(account.fragmentCount).toBe(2);
  });
});
