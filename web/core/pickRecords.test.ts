import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { pickRecords } from "./pickRecords";

type Rec = { id: string; [key: string]: unknown };

const wholeParse = (text: string, ids: readonly string[]) => {
  const all = new Map((JSON.parse(text) as Rec[]).map((r) => [r.id, r]));
  return new Map(ids.filter((id) => all.has(id)).map((id) => [id, all.get(id)]));
};

describe("pickRecords", () => {
  const list: object[] = [
    { id: "a", content: 'he said "id":"b", then {left} [and] \\ right', entityRefs: [{ id: "b" }] },
    { id: "b", content: "王芳在重庆", deep: { id: "a", title: "x·y" } },
    { id: "c\"q", content: "", tags: [] },
    { content: "no id at the top", nested: { id: "d" } },
  ];

  it.each([
    ["compact text", JSON.stringify(list), ["b"]],
    ["indented text", JSON.stringify(list, null, 2), ["a", "b"]],
    ["an id with a quote in it", JSON.stringify(list), ['c"q']],
    ["nothing wanted", JSON.stringify(list), []],
  ])("finds the top-level records only, in %s", (_, text, ids) => {
    expect(pickRecords(text, ids)).toEqual(wholeParse(text, ids));
  });

  it.each([
    ["a wanted id only inside a record", JSON.stringify(list), ["d"]],
    ["an id written with an escape", '[{"id":"\\u0061","content":"x"}]', ["a"]],
    ["an answer that is not a list", JSON.stringify({ error: "x" }), ["a"]],
    ["a cut-off answer", JSON.stringify(list).slice(0, 60), ["a"]],
    ["text after the list", JSON.stringify(list) + "]", ["a"]],
    ["an unclosed string", '[{"id":"a","content":"x}]', ["a"]],
  ])("gives up on %s, so the caller parses the whole text", (_, text, ids) => {
    expect(pickRecords(text, ids)).toBeNull();
  });

  it("agrees with parsing the whole list, whatever the records hold", () => {
    const value = fc.oneof(fc.string({ unit: "grapheme" }), fc.string({ unit: "binary" }), fc.integer(), fc.constant(null));
    const record = fc.record({
      id: fc.string({ minLength: 1, maxLength: 6 }),
      content: fc.string({ unit: "binary" }),
      extra: fc.dictionary(fc.constantFrom("id", "x", "}", "\"id\"", "[{"), fc.oneof(value, fc.record({ id: value }))),
    });
    fc.assert(
      fc.property(fc.array(record, { maxLength: 8 }), fc.boolean(), fc.nat(), (records, indent, pick) => {
        const text = JSON.stringify(records, null, indent ? 1 : 0);
        const ids = records.length > 0 ? [records[pick % records.length].id] : [];
        expect(pickRecords<Rec>(text, ids)).toEqual(wholeParse(text, ids));
      }),
    );
  });
});
