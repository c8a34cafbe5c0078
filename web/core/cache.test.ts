import { beforeEach, describe, expect, it } from "vitest";
import { cacheKey, loadCache, saveCache, REDUCED_FRAGMENTS } from "./cache";
import { onPageEvent } from "./env";
import {
  HYDRATED_EVENT, digest, emptyDigest, entities, entityHistories, fragments, insights, ledger, memos, topics,
  type EntityHistory,
} from "./records";
import { freshCore, fragment, type QuotaStore } from "./testkit";

let store: QuotaStore;
let hydrations = 0;
beforeEach(() => {
  store = freshCore();
  hydrations = 0;
  const off = onPageEvent(HYDRATED_EVENT, () => hydrations++);
  return off;
});

const history: EntityHistory = { gaps: [], phases: [], generatedAt: "2026-11-01T00:00:00.000Z", modelVersion: "m", nextRefreshWhen: "下周" };

function fillCollections(n = 3) {
  for (let i = 0; i < n; i++) fragments.push(fragment({ content: "笔记".repeat(20) }));
  topics.push({ id: "t1", name: "工作", memberCount: 1, lastActiveAt: "2026-11-01T00:00:00.000Z", namingBasis: [], events: [] });
  entities.push({ id: "e1", displayName: "小王", type: "person", mentionCount: 2, lastMentionAt: "2026-11-01T00:00:00.000Z", aliases: [], pendingMergeCandidates: [] });
  entityHistories.e1 = history;
  insights.push({ id: "i1", body: "b", sourceFragIds: [], compareWindow: { start: "2026-01-01", end: "2026-02-01" } });
  memos.push({ id: "m1", what: "买牛奶" });
  Object.assign(digest, { id: "d1", periodStart: "2026-10-26" });
  Object.assign(ledger, { period: "2026-11", limit: 30 });
}

describe("cache key", () => {
  it.each([
    { label: null, key: "zorv.cache.v1:" },
    { label: "a@b.cn", key: "zorv.cache.v1:a@b.cn" },
    { label: "+8613800138000", key: "zorv.cache.v1:+8613800138000" },
  ])("$key", ({ label, key }) => {
    if (label) store.setItem("zorv.email", label);
    expect(cacheKey()).toBe(key);
  });
});

describe("save and load", () => {
  it("round-trips every collection in place, without placeholders, and announces hydration", () => {
    fillCollections();
    fragments.unshift(fragment({ id: "local-c1", clientId: "c1", state: "processing" }));
    const fragmentsBefore = fragments.slice(1).map((f) => f.id);
    const containers = [fragments, topics, entities, entityHistories, digest, ledger, memos];
    saveCache();
    freshCore({ storage: () => store });
    expect(loadCache()).toBe(true);
    expect(fragments.map((f) => f.id)).toEqual(fragmentsBefore);
    expect(topics[0].name).toBe("工作");
    expect(entityHistories).toEqual({ e1: history });
    expect(digest).toMatchObject({ id: "d1", periodStart: "2026-10-26", entries: [] });
    expect(ledger).toMatchObject({ period: "2026-11", limit: 30, throttled: false });
    expect(memos).toEqual([{ id: "m1", what: "买牛奶" }]);
    containers.forEach((c, i) => expect(c).toBe([fragments, topics, entities, entityHistories, digest, ledger, memos][i]));
    expect(hydrations).toBe(1);
  });

  it("writes the reduced record when the full one does not fit, and it loads", () => {
    for (let i = 0; i < 2000; i++) fragments.push(fragment({ content: "长".repeat(100) }));
    fillCollections(0);
    const firstIds = fragments.slice(0, REDUCED_FRAGMENTS).map((f) => f.id);
    const fullSize = JSON.stringify(fragments).length;
    store.quota = Math.floor(fullSize * 0.6);
    saveCache();
    const saved = JSON.parse(store.getItem(cacheKey())!);
    expect(saved.fragments.map((f: { id: string }) => f.id)).toEqual(firstIds);
    expect(saved).toMatchObject({ entities: [], insights: [], entityHistories: {}, memos: [{ id: "m1" }] });
    expect(saved.topics).toHaveLength(1);
    expect(saved.digest.id).toBe("d1");

    freshCore({ storage: () => store });
    expect(loadCache()).toBe(true);
    expect(fragments).toHaveLength(REDUCED_FRAGMENTS);
    expect(entities).toEqual([]);
    expect(insights).toEqual([]);
    expect(entityHistories).toEqual({});
  });

  it("keeps the previous copy when even the reduced record does not fit", () => {
    store.setItem(cacheKey(), "previous");
    for (let i = 0; i < 50; i++) fragments.push(fragment());
    store.quota = 200;
    saveCache();
    expect(store.getItem(cacheKey())).toBe("previous");
  });

  it.each([
    { name: "missing", text: null },
    { name: "not JSON", text: "{oops" },
    { name: "a list", text: "[]" },
    { name: "savedAt not text", text: JSON.stringify({ savedAt: 1, fragments: [] }) },
    { name: "no fragments list", text: JSON.stringify({ savedAt: "x", fragments: {} }) },
  ])("refuses a record that is $name and changes nothing", ({ text }) => {
    fillCollections(2);
    if (text !== null) store.setItem(cacheKey(), text);
    expect(loadCache()).toBe(false);
    expect(fragments).toHaveLength(2);
    expect(entityHistories.e1).toBe(history);
    expect(hydrations).toBe(0);
  });

  it("a record with only the required fields empties the lists and keeps digest and ledger", () => {
    fillCollections(2);
    store.setItem(cacheKey(), JSON.stringify({ savedAt: "2026-11-01T00:00:00.000Z", fragments: [] }));
    expect(loadCache()).toBe(true);
    expect([fragments, topics, entities, insights, memos].map((l) => l.length)).toEqual([0, 0, 0, 0, 0]);
    expect(entityHistories).toEqual({});
    expect(digest.id).toBe("d1");
    expect(ledger.limit).toBe(30);
  });

  it("a stored digest or ledger lacking a field keeps that field's value", () => {
    store.setItem(cacheKey(), JSON.stringify({ savedAt: "s", fragments: [], digest: { id: "d9" }, ledger: { throttled: true } }));
    expect(loadCache()).toBe(true);
    expect(digest).toEqual({ ...emptyDigest(), id: "d9" });
    expect(ledger).toMatchObject({ throttled: true, limit: 1 });
  });

  it("each account finds its own copy", () => {
    store.setItem("zorv.email", "a@b.cn");
    fragments.push(fragment({ id: "a1" }));
    saveCache();
    store.setItem("zorv.email", "c@d.cn");
    fragments.length = 0;
    fragments.push(fragment({ id: "c1" }));
    saveCache();
    store.setItem("zorv.email", "a@b.cn");
    expect(loadCache()).toBe(true);
    expect(fragments.map((f) => f.id)).toEqual(["a1"]);
    store.setItem("zorv.email", "c@d.cn");
    expect(loadCache()).toBe(true);
    expect(fragments.map((f) => f.id)).toEqual(["c1"]);
  });
});
