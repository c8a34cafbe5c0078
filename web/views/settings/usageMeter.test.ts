import { describe, expect, it } from "vitest";
import { barWidth, usageMeter } from "./usageMeter";

describe("usage meter", () => {
  it("sums the tasks and writes both amounts with two decimals", () => {
    const meter = usageMeter({
      limit: 10,
      byTask: [
        { task: "整理碎片", cost: 1.2 },
        { task: "主题简报", cost: 0.3 },
        { task: "每周回礼", cost: 2 },
      ],
    });
    expect(meter.spent).toBe("¥3.50");
    expect(meter.limit).toBe("¥10.00");
    expect(meter.rows.map((r) => [r.task, r.amount, Math.round(r.width * 1000) / 1000])).toEqual([
      ["整理碎片", "¥1.20", 12],
      ["主题简报", "¥0.30", 3],
      ["每周回礼", "¥2.00", 20],
    ]);
  });

  it("shows ¥0.00 against the limit and no rows for a ledger without tasks", () => {
    expect(usageMeter({ limit: 1, byTask: [] })).toEqual({ spent: "¥0.00", limit: "¥1.00", rows: [] });
  });

  it.each([
    ["a quarter", 0.25, 1, 25],
    ["exactly full", 5, 5, 100],
    ["over the limit clips to full", 3, 1, 100],
    ["nothing spent", 0, 1, 0],
    ["no limit and nothing spent", 0, 0, 0],
    ["no limit but a cost", 0.01, 0, 100],
    ["a negative cost", -2, 1, 0],
    ["a cost that is not a number", Number.NaN, 1, 0],
  ])("bar width: %s", (_, cost, limit, width) => {
    expect(barWidth(cost, limit)).toBeCloseTo(width, 10);
  });
});
