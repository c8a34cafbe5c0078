// The shape checker itself: it must turn down each way a record can be wrong, or the contract suite proves nothing.
import { describe, expect, it } from "vitest";
import { FRAGMENT, maybe, shapeFaults, type Shape } from "./shapes";

const NOTE: Shape = {
  id: "string", count: "number", done: "boolean", at: "timestamp", day: "date", tags: "strings", byKind: "counts",
  title: "string?", parts: [{ name: "string" }], inner: { size: "number" }, extra: maybe({ v: "number" }),
};
const good = {
  id: "n1", count: 2, done: false, at: "2026-12-18T08:30:00.000Z", day: "2026-12-18", tags: ["a"], byKind: { 工作: 1 },
  parts: [{ name: "x" }], inner: { size: 0 }, unknownToTheClient: true,
};

describe("shapeFaults", () => {
  it("accepts a record with every field of its type, optional ones absent or null, unknown ones ignored", () => {
    expect(shapeFaults(good, NOTE)).toEqual([]);
    expect(shapeFaults({ ...good, title: null, extra: null }, NOTE)).toEqual([]);
    expect(shapeFaults({ ...good, title: "题", extra: { v: 1 }, parts: [] }, NOTE)).toEqual([]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["a missing field", { id: undefined }, "note.id: expected a string, got missing"],
    ["null for a required field", { id: null }, "note.id: expected a string, got null"],
    ["a number as text", { count: "2" }, "note.count: expected a finite number"],
    ["a boolean as a number", { done: 0 }, "note.done: expected true or false"],
    ["a timestamp without milliseconds", { at: "2026-12-18T08:30:00Z" }, "note.at: expected a UTC timestamp"],
    ["a timestamp that is no moment", { at: "2026-13-45T99:99:99.000Z" }, "note.at: expected a UTC timestamp"],
    ["a timestamp where a date belongs", { day: "2026-12-18T00:00:00.000Z" }, "note.day: expected a date"],
    ["a list of numbers where strings belong", { tags: [1] }, "note.tags: expected a list of strings"],
    ["a list where a map belongs", { byKind: [1] }, "note.byKind: expected a map of numbers"],
    ["a map with text counts", { byKind: { 工作: "1" } }, "note.byKind: expected a map of numbers"],
    ["an optional field of the wrong type", { title: 3 }, "note.title: expected a string, got 3"],
    ["a record where a list belongs", { parts: { name: "x" } }, "note.parts: expected a list"],
    ["a bad item in a list", { parts: [{ name: "x" }, { name: 1 }] }, "note.parts[1].name: expected a string"],
    ["a list where a record belongs", { inner: [] }, "note.inner: expected a record, got []"],
    ["a bad optional record", { extra: { v: "1" } }, "note.extra.v: expected a finite number"],
  ])("turns down %s", (_name, change, fault) => {
    const faults = shapeFaults({ ...good, ...change }, NOTE, "note");
    expect(faults).toHaveLength(1);
    expect(faults[0]).toContain(fault);
  });

  it.each([null, [], "fragment", 1])("turns down %j where a record belongs", (value) => {
    expect(shapeFaults(value, FRAGMENT, "fragment")).toEqual([expect.stringContaining("fragment: expected a record")]);
  });

  it("names every fault of a record at once", () => {
    expect(shapeFaults({}, FRAGMENT, "fragment").length).toBeGreaterThan(10);
  });
});
