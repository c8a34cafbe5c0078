import { beforeEach, describe, expect, it } from "vitest";
import { loadOlder, olderStream, retryOlder, searchEverywhere, archivedFragment } from "./archive";
import { fragments, notifyCollections, replaceList, type Fragment } from "./records";
import { fragment, freshCore, scriptedFetch, type FakeAnswer, type FakeRequest } from "./testkit";

const at = (day: number) => new Date(Date.UTC(2026, 5, day, 8)).toISOString();
const held = [fragment({ id: "h2", capturedAt: at(20) }), fragment({ id: "h1", capturedAt: at(19) })];
const pageOf = (from: number, n: number) => Array.from({ length: n }, (_, i) => fragment({ id: `o${from - i}`, capturedAt: at(from - i) }));

let answer: (req: FakeRequest) => FakeAnswer;
let calls: FakeRequest[];

beforeEach(() => {
  const scripted = scriptedFetch((req) => answer(req));
  calls = scripted.calls;
  const store = freshCore({ fetch: scripted.fetch as never });
  store.setItem("zorv.token", "t");
  replaceList(fragments, held);
  notifyCollections();
});

describe("older pages", () => {
  it("asks for the page before the oldest line held, then before the last line read, and stops at a short page", async () => {
    answer = () => ({ body: pageOf(18, 200) });
    await loadOlder();
    expect(decodeURIComponent(calls[0].path)).toBe(`/api/fragments?before=${at(19)}|h1&limit=200`);
    expect(olderStream().lines).toHaveLength(200);
    answer = () => ({ body: pageOf(-182, 3) });
    await loadOlder();
    expect(decodeURIComponent(calls[1].path)).toContain(`before=${olderStream().lines[199].capturedAt}|o-181`);
    expect(olderStream()).toMatchObject({ exhausted: true, offline: false });
    await loadOlder();
    expect(calls).toHaveLength(2);
    // Never among the collections, so never in the cache; the sheet still finds them.
    expect(fragments.map((f) => f.id)).toEqual(["h2", "h1"]);
    expect(archivedFragment("o18")?.id).toBe("o18");
  });

  it.each<[string, FakeAnswer, Partial<ReturnType<typeof olderStream>>]>([
    ["no answer", new TypeError("Failed to fetch"), { offline: true, failure: null }],
    ["a refusal", { status: 500, body: { error: "服务出了点问题，请稍后再试" } }, { offline: false, failure: "服务出了点问题，请稍后再试" }],
  ])("after %s shows why and asks again on retry", async (_what, failure, shown) => {
    answer = () => failure;
    await loadOlder();
    expect(olderStream()).toMatchObject({ loading: false, lines: [], ...shown });
    answer = () => ({ body: pageOf(18, 2) });
    await retryOlder();
    expect(olderStream()).toMatchObject({ offline: false, failure: null, exhausted: true });
    expect(olderStream().lines.map((f: Fragment) => f.id)).toEqual(["o18", "o17"]);
  });

  it("drops the pages read when a pull moves the oldest line held, so no gap opens", async () => {
    answer = () => ({ body: pageOf(18, 200) });
    await loadOlder();
    replaceList(fragments, [fragment({ id: "h3", capturedAt: at(21) }), held[0]]);
    notifyCollections();
    expect(olderStream().lines).toEqual([]);
    await loadOlder();
    expect(decodeURIComponent(calls.at(-1)!.path)).toContain(`before=${at(20)}|h2`);
  });
});

it("searches every line and answers newest first", async () => {
  answer = () => ({ body: [fragment({ id: "a", capturedAt: at(1) }), fragment({ id: "b", capturedAt: at(3) })] });
  const found = await searchEverywhere("贝壳");
  expect(calls[0].path).toBe(`/api/fragments/search?q=${encodeURIComponent("贝壳")}&limit=50`);
  expect(found.map((f) => f.id)).toEqual(["b", "a"]);
});
