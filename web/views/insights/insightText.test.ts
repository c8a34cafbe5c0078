import { describe, expect, it } from "vitest";
import { chipText, windowText } from "./insightText";

describe("insight card texts", () => {
  it.each([
    ["短句", "来自「短句」"],
    ["一二三四五六七八九十一二三四五六", "来自「一二三四五六七八九十一二三四五六」"],
    ["一二三四五六七八九十一二三四五六七", "来自「一二三四五六七八九十一二三四五六…」"],
    ["跑步🏃跑步🏃跑步🏃跑步🏃跑步🏃跑步", "来自「跑步🏃跑步🏃跑步🏃跑步🏃跑步🏃跑…」"],  // characters, not UTF-16 units
    ["", "来自「」"],
  ])("chip of %j", (content, chip) => {
    expect(chipText(content)).toBe(chip);
  });

  it("cuts the window's dates to year and month", () => {
    expect(windowText({ start: "2025-01-01", end: "2025-03-31" })).toBe("比较窗口：2025-01 – 2025-03");
    expect(windowText({ start: "2026-10-17T00:00:00.000Z", end: "2026-12-15" })).toBe("比较窗口：2026-10 – 2026-12");
  });
});
