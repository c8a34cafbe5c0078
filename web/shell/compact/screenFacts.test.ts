import { describe, expect, it } from "vitest";
import { avatarColour, avatarInk, insightsSubline, rowTitle, topCategory } from "./screenFacts";
import { compactDays, streamSubline } from "./streamDays";
import { fragment } from "../../core/testkit";

describe("compact insights sub-line", () => {
  const period = { periodStart: "2026-12-01", periodEnd: "2026-12-07" };
  it.each([
    [new Date(2026, 11, 7), period, "第 1 周 · 12.01 – 12.07"],
    [new Date(2026, 11, 8), period, "第 2 周 · 12.01 – 12.07"],
    [new Date(2026, 11, 29), period, "第 5 周 · 12.01 – 12.07"],
    [new Date(2026, 11, 8), { periodStart: "", periodEnd: "" }, "每周回顾"],
  ])("on %s", (now, digest, expected) => {
    expect(insightsSubline(digest, now)).toBe(expected);
  });
});

describe("most used category", () => {
  it.each([
    [{}, "—"],
    [{ 工作: 3 }, "3 条 · 工作"],
    [{ 生活: 2, 工作: 5, 读书: 5 }, "5 条 · 工作"],
  ])("%j", (byCategory, expected) => {
    expect(topCategory(byCategory)).toBe(expected);
  });
});

describe("small rules", () => {
  it("gives the first and the sixth entity the same avatar colour", () => {
    expect(avatarColour(0)).toBe("var(--color-brand-soft)");
    expect(avatarColour(5)).toBe(avatarColour(0));
    expect(new Set([0, 1, 2, 3, 4].map(avatarColour)).size).toBe(5);
  });

  it("names a row by its title, else by the first 14 characters", () => {
    expect(rowTitle({ title: "周会", content: "x" })).toBe("周会");
    expect(rowTitle({ title: null, content: "一二三四五六七八九十甲乙丙丁戊己" })).toBe("一二三四五六七八九十甲乙丙丁");
  });

  it("writes the stream's sub-line with the month, the day and the unpadded hour", () => {
    expect(streamSubline(new Date(2026, 8, 3, 9, 5))).toBe("SEP 3 · 9:05");
    expect(streamSubline(new Date(2026, 11, 15, 21, 40))).toBe("DEC 15 · 21:40");
  });
});

describe("compact stream days", () => {
  const now = new Date(2026, 11, 20, 12, 0);
  const at = (daysAgo: number, hour: number) => new Date(2026, 11, 20 - daysAgo, hour).toISOString();

  it("keeps the 14 most recent days, newest first within a day", () => {
    const list = Array.from({ length: 20 }, (_, d) => [fragment({ capturedAt: at(d, 8) }), fragment({ capturedAt: at(d, 18) })]).flat();
    const days = compactDays(list.reverse(), now);
    expect(days.map((d) => d.offset)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    expect(days[0].fragments.map((f) => f.capturedAt)).toEqual([at(0, 18), at(0, 8)]);
  });

  it("skips empty days without counting them", () => {
    const list = [0, 3, 30].map((d) => fragment({ capturedAt: at(d, 9) }));
    expect(compactDays(list, now).map((d) => d.offset)).toEqual([0, 3, 30]);
  });
});

describe("avatar letters", () => {
  it("keep the day's dark ink on the fixed pale fills, which stay pale at night, and follow the theme on its own fills", () => {
    expect([0, 1, 2, 3, 4, 5].map(avatarInk)).toEqual(["var(--color-navy)", "var(--color-navy)", "#26241F", "#26241F", "#26241F", "var(--color-navy)"]);
  });
});
