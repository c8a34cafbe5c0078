import { describe, expect, it } from "vitest";
import { hourStripBackground, HOUR_STRIP_STOPS } from "./hourStrip";

const strip = (from: string, to: string, at: number) => `linear-gradient(90deg, ${from} 0%, ${to} ${at}%, ${to} 100%)`;

describe("hour strip", () => {
  it.each([
    // At a row's hour the first enclosing pair is the one that ends there: d = 1, the stop at 70 %.
    [0, strip("#1A2340", "#C9A37A", 30)],
    [6, strip("#1A2340", "#C9A37A", 70)],
    [9, strip("#C9A37A", "#9DC0E2", 70)],
    [15, strip("#9DC0E2", "#86B6E6", 70)],
    [18, strip("#86B6E6", "#E0A878", 70)],
    [20, strip("#E0A878", "#3A3462", 70)],
    // Between rows.
    [3, strip("#1A2340", "#C9A37A", 50)],
    [7, strip("#C9A37A", "#9DC0E2", 43)],
    [8, strip("#C9A37A", "#9DC0E2", 57)],
    [12, strip("#9DC0E2", "#86B6E6", 50)],
    [16, strip("#86B6E6", "#E0A878", 43)],
    [19, strip("#E0A878", "#3A3462", 50)],
    [22, strip("#3A3462", "#1A2340", 50)],
    [23, strip("#3A3462", "#1A2340", 60)],
  ])("at %i:00", (hour, expected) => {
    expect(hourStripBackground(hour)).toBe(expected);
  });

  it("keeps the colours of the table", () => {
    expect(HOUR_STRIP_STOPS.map(([h]) => h)).toEqual([0, 6, 9, 15, 18, 20, 24]);
    expect(HOUR_STRIP_STOPS[0][1]).toBe(HOUR_STRIP_STOPS[6][1]);
  });
});
