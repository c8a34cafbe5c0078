import { describe, expect, it } from "vitest";
import { drawnRangeOf, nextDrawnRange } from "./DayBoard";
import { enoughInView, visibleBand } from "./viewport";

// Ten cards of 100 px with 16 px gaps: tops 0, 116, 232, …
const cards = Array.from({ length: 10 }, (_, i) => ({ id: `c${i}`, top: i * 116, height: 100 }));

describe("which cards of a board are drawn", () => {
  it.each<[string, number, number, string]>([
    // window top relative to the board, window height, expected range (margin 1000 px either side)
    ["board in view draws everything within the margin", 0, 300, "0:9"],
    ["far above the window: nothing", 5000, 800, ""],
    ["far below the window: nothing", -3000, 800, ""],
    ["window just past the board keeps the cards within the margin", 1700, 400, "6:9"],
    ["window before the board reaches only the first cards", -1200, 400, "0:1"],
  ])("%s", (_name, rectTopNegated, height, range) => {
    expect(drawnRangeOf(cards, visibleBand(-rectTopNegated, height))).toBe(range);
  });

  it("keeps the drawn range while it holds every card near the window, renews it otherwise", () => {
    const long = Array.from({ length: 100 }, (_, i) => ({ id: `c${i}`, top: i * 116, height: 100 }));
    const at = (y: number) => visibleBand(-y, 800);
    const start = nextDrawnRange("", long, at(5000));
    expect(start).toBe(drawnRangeOf(long, at(5000)));
    expect(nextDrawnRange(start, long, at(5300))).toBe(start);
    expect(nextDrawnRange(start, long, at(5800))).toBe(drawnRangeOf(long, at(5800)));
    expect(nextDrawnRange(start, long, at(20000))).toBe("");
    // A range that points past the end of a board that lost cards is renewed.
    expect(nextDrawnRange("0:99", long.slice(0, 5), at(0))).toBe("0:4");
  });
});

describe("when a board has enough of itself in view to play its entrance", () => {
  it.each<[string, number, number, boolean]>([
    ["top edge 100 px above the window bottom of a 1000 px board", 700, 1000, false],
    ["150 px of a 1000 px board in an 800 px window", 650, 1000, true],
    ["15 % of a small board", 800 - 30, 200, true],
    ["just under 15 % of a small board", 800 - 29, 200, false],
    ["a board taller than the window, filling it", -2000, 6000, true],
    ["a board that has scrolled past", -1200, 1000, false],
  ])("%s", (_name, top, height, enough) => {
    expect(enoughInView(top, height, 800)).toBe(enough);
  });
});
