import { beforeEach, describe, expect, it } from "vitest";
import {
  copyFields, digest, emptyDigest, fragments, notifyFragments, setCurrentAsk, subscribeFragments, type Fragment, type OutboxStatus,
} from "./records";
import { freshCore, fragment } from "./testkit";

beforeEach(() => {
  freshCore();
});

describe("fragment subscription", () => {
  it("calls subscribers in registration order with a snapshot holding the same records", () => {
    const f = fragment({ id: "a" });
    fragments.push(f);
    const seen: string[] = [];
    let snapshot: Fragment[] = [];
    subscribeFragments(() => seen.push("first"));
    const off = subscribeFragments((_s, list) => {
      seen.push("second");
      snapshot = list;
    });
    notifyFragments({ kind: "ok" });
    expect(seen).toEqual(["first", "second"]);
    expect(snapshot).not.toBe(fragments);
    snapshot.pop();
    expect(fragments).toHaveLength(1);
    off();
    notifyFragments({ kind: "ok" });
    expect(seen).toEqual(["first", "second", "first"]);
  });

  it("a subscriber that edits a record in its snapshot edits the collection's record", () => {
    fragments.push(fragment({ id: "a", summary: "旧" }));
    subscribeFragments((_s, list) => (list[0].summary = "新"));
    notifyFragments({ kind: "ok" });
    expect(fragments[0].summary).toBe("新");
  });

  it.each<{ sent: OutboxStatus; delivered: OutboxStatus }>([
    { sent: { kind: "ok" }, delivered: { kind: "ok", ask: { fragmentId: "f", what: "w" } } },
    { sent: { kind: "ok", ask: null }, delivered: { kind: "ok", ask: null } },
    { sent: { kind: "sync-fail", pending: 2 }, delivered: { kind: "sync-fail", pending: 2 } },
  ])("status $sent.kind carries the current ask only when it had none", ({ sent, delivered }) => {
    setCurrentAsk({ fragmentId: "f", what: "w" });
    const got: OutboxStatus[] = [];
    subscribeFragments((s) => got.push(s));
    notifyFragments(sent);
    expect(got).toEqual([delivered]);
  });
});

describe("replacement in place", () => {
  it("a record lacking a field keeps the old value; undefined never erases", () => {
    Object.assign(digest, { id: "d1", periodStart: "2026-10-26" });
    copyFields(digest, { id: "d2", periodStart: undefined });
    expect(digest).toEqual({ ...emptyDigest(), id: "d2", periodStart: "2026-10-26" });
  });
});
