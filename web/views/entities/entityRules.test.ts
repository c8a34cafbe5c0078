import { describe, expect, it } from "vitest";
import { fragment } from "../../core/testkit";
import type { Entity } from "../../core/records";
import { contentLinkText, gapLines, mergeQuestions, skeletonOf, skeletonText, skeletonWhen, typeLabel } from "./entityRules";

describe("entity rules", () => {
  it.each([
    [{ start: "2026-03-02", end: "2026-04-10", userTotalRecords: 17 }, "2026-03-02 到 2026-04-10，没有关于它的记录。", "同期你记了别的 17 条——是放下了还是那阵没在记，只有你知道。"],
    [{ start: "3月", end: "5月", userTotalRecords: 0 }, "3月 到 5月，没有关于它的记录。", "同期你记了别的 0 条——是放下了还是那阵没在记，只有你知道。"],
  ])("gap %j", (gap, first, second) => {
    expect(gapLines(gap)).toEqual([first, second]);
  });

  it.each([
    ["person", "人物"],
    ["project", "项目事务"],
    ["item", "物品选型"],
    ["concept", "概念想法"],
    ["place", ""],
  ])("type %s is labelled %j", (type, label) => {
    expect(typeLabel(type)).toBe(label);
  });

  it("the skeleton holds the mentioning fragments, oldest first", () => {
    const list = [
      fragment({ id: "c", entityRefs: ["e1"], capturedAt: "2026-03-05T01:00:00.000Z" }),
      fragment({ id: "x", entityRefs: ["e2"], capturedAt: "2026-03-01T01:00:00.000Z" }),
      fragment({ id: "a", entityRefs: ["e2", "e1"], capturedAt: "2026-01-05T01:00:00.000Z" }),
    ];
    expect(skeletonOf("e1", list).map((f) => f.id)).toEqual(["a", "c"]);
  });

  it.each([
    [new Date(2026, 2, 5, 9, 5).toISOString(), "2026.03.05 · 09:05"],
    [new Date(2026, 10, 30, 23, 59).toISOString(), "2026.11.30 · 23:59"],
    [new Date(2026, 10, 3, 9, 12).toISOString(), "2026.11.03 · 09:12"],
  ])("skeleton time of %s", (at, text) => {
    expect(skeletonWhen(at)).toBe(text);
  });

  it.each([
    [{ formatted: "# 周会\n- 定了 **上线** 日期", content: "原文" }, "周会 定了 上线 日期"],
    [{ formatted: null, content: "原文" }, "原文"],
    [{ formatted: "", content: "原文" }, "原文"],
  ])("skeleton text of %j", (f, text) => {
    expect(skeletonText(f)).toBe(text);
  });

  it.each([
    ["十二个字以内正好", "「十二个字以内正好」›"],
    ["一二三四五六七八九十甲乙", "「一二三四五六七八九十甲乙」›"],
    ["一二三四五六七八九十甲乙丙", "「一二三四五六七八九十甲乙…」›"],
  ])("source link of %s", (content, text) => {
    expect(contentLinkText(content)).toBe(text);
  });

  it("merge questions follow entity order, then candidate order", () => {
    const e = (id: string, names: string[]): Entity => ({
      id, displayName: id, type: "person", mentionCount: 1, lastMentionAt: "", aliases: [],
      pendingMergeCandidates: names.map((name) => ({ name, fragCount: 2 })),
    });
    expect(mergeQuestions([e("a", ["王总", "王经理"]), e("b", []), e("c", ["李"])]).map((q) => q.candidate.name)).toEqual(["王总", "王经理", "李"]);
  });
});
