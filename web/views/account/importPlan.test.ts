import { describe, expect, it } from "vitest";
import type { ImportLine, ImportPreview } from "../../core/importRecords";
import { batchesOf, chosenResults, linesToSend, memosToSend, previewLine, totalsOf, type FileResult } from "./importPlan";

const line = (id: string, extra: Partial<ImportLine> = {}): ImportLine => ({
  clientId: id, content: `第 ${id} 条`, capturedAt: "2024-03-05T04:00:00.000Z", tags: [], ...extra,
});
const preview = (lines: ImportLine[], extra: Partial<ImportPreview> = {}): ImportPreview => ({
  file: "a.md", kind: "markdown", count: lines.length, existing: lines.filter((l) => l.existing).length,
  archived: lines.filter((l) => l.archived).length, earliest: "2024-03-05", latest: "2024-03-05", lines, memos: [], ...extra,
});

describe("import plan", () => {
  it("adds the files up and words the preview", () => {
    const results: FileResult[] = [
      { name: "a", preview: preview([line("1"), line("2", { existing: true })], { earliest: "2022-01-01" }) },
      { name: "b", error: "压缩包损坏，读不出来" },
      { name: "c", preview: { ...preview([line("3")], { earliest: "2021-03-02" }), count: 1282, existing: 11 } },
    ];
    const cases: [FileResult[], string][] = [
      [results, "找到 1,284 条，最早 2021-03-02，其中 12 条已经在了"],
      [[results[0]!], "找到 2 条，最早 2022-01-01，其中 1 条已经在了"],
      [[{ name: "d", preview: preview([line("4")]) }], "找到 1 条，最早 2024-03-05"],
      [[results[1]!], "找到 0 条"],
    ];
    for (const [rs, text] of cases) expect(previewLine(totalsOf(rs))).toBe(text);
  });

  it("sends only what is missing, archived lines only when chosen, each line once", () => {
    const results: FileResult[] = [
      { name: "a", preview: preview([line("1"), line("2", { existing: true }), line("3", { archived: true })]) },
      { name: "again", preview: preview([line("1")]) },
    ];
    expect(linesToSend(results, true).map((l) => l.clientId)).toEqual(["1", "3"]);
    expect(linesToSend(results, false).map((l) => l.clientId)).toEqual(["1"]);
  });

  it("keeps a reminder with its line, or alone when it has none", () => {
    const p = preview([line("1"), line("2", { existing: true })], {
      memos: [{ what: "甲", at: null, clientId: "1" }, { what: "乙", at: null, clientId: "2" }, { what: "丙", at: "2024-03-06" }],
    });
    const results: FileResult[] = [{ name: "a", preview: p }];
    expect(memosToSend(results, linesToSend(results, true)).map((m) => m.what)).toEqual(["甲", "丙"]);
  });

  it("cuts batches by count and by size, and leaves the preview's marks behind", () => {
    const many = Array.from({ length: 1203 }, (_, i) => line(String(i), { archived: i === 0 }));
    expect(batchesOf(many).map((b) => b.length)).toEqual([500, 500, 203]);
    expect(batchesOf(many)[0]![0]).not.toHaveProperty("archived");
    const heavy = Array.from({ length: 5 }, (_, i) => line(String(i), { content: "长".repeat(20_000) }));
    const sized = batchesOf(heavy, 500, 130_000);
    expect(sized.map((b) => b.length)).toEqual([2, 2, 1]);  // 60 KB a line, a batch under 130 KB
    expect(batchesOf([line("x", { content: "长".repeat(20_000) })], 500, 10).map((b) => b.length)).toEqual([1]);
    expect(batchesOf([])).toEqual([]);
  });
});

describe("several people's lines in one file", () => {
  it("narrows the counts and the lines to the author chosen, the most prolific by default", () => {
    const lines = [
      line("1", { author: "me", capturedAt: "2021-03-02T12:00:00.000Z" }),
      line("2", { author: "mum", capturedAt: "2020-01-01T12:00:00.000Z", existing: true }),
      line("3", { author: "me", capturedAt: "2021-05-02T12:00:00.000Z", archived: true }),
    ];
    const results: FileResult[] = [{ name: "memos_prod.db", preview: preview(lines, { authors: [{ name: "me", count: 2 }, { name: "mum", count: 1 }] }) }];
    const mine = chosenResults(results, {});
    expect(totalsOf(mine)).toEqual({ count: 2, existing: 0, archived: 1, earliest: "2021-03-02" });
    expect(linesToSend(mine, true).map((l) => l.clientId)).toEqual(["1", "3"]);
    const hers = chosenResults(results, { 0: "mum" });
    expect(totalsOf(hers)).toEqual({ count: 1, existing: 1, archived: 0, earliest: "2020-01-01" });
    expect(linesToSend(hers, true)).toEqual([]);
    // A file of one author's lines is taken whole.
    const single: FileResult[] = [{ name: "a", preview: preview([line("9", { author: "me" })]) }];
    expect(chosenResults(single, { 0: "mum" })).toEqual(single);
  });
});
