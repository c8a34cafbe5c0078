import { describe, expect, it } from "vitest";
import { layoutDay, timePosition } from "./dayLayout";

// Local times on one day, so the time position does not depend on the machine's zone.
const at = (h: number, m: number, s = 0) => new Date(2026, 2, 5, h, m, s).toISOString();

describe("day board layout", () => {
  it.each([
    ["same minute", at(10, 0, 40), at(10, 0, 10), 16],
    ["twenty minutes apart", at(10, 20), at(10, 0), 16],
    ["one hour apart", at(11, 0), at(10, 0), 560 / 24],
    ["five hours apart", at(15, 0), at(10, 0), 48],
  ])("%s: the older card starts the gap below the newer card's bottom", (_name, newer, older, gap) => {
    const { cards } = layoutDay(
      [
        { id: "old", capturedAt: older },
        { id: "new", capturedAt: newer },
      ],
      () => 100,
    );
    expect(cards.map((c) => c.id)).toEqual(["new", "old"]);
    expect(cards[0].top).toBe(0);
    expect(cards[1].top).toBeCloseTo(100 + gap, 5);
  });

  it("one hour is about 23.3 px of line", () => {
    expect(timePosition(at(10, 0)) - timePosition(at(11, 0))).toBeCloseTo(23.33, 2);
  });

  it("a one-card board is at least 120 px, a longer one ends 24 px below its last card", () => {
    expect(layoutDay([{ id: "a", capturedAt: at(9, 0) }], () => 40).height).toBe(120);
    const tall = layoutDay(
      [
        { id: "a", capturedAt: at(9, 0) },
        { id: "b", capturedAt: at(9, 0) },
      ],
      () => 176,
    );
    expect(tall.height).toBe(176 + 16 + 176 + 24);
  });

  it("unmeasured cards count as 96 px and measured ones as measured", () => {
    const { cards, height } = layoutDay(
      [
        { id: "a", capturedAt: at(9, 0) },
        { id: "b", capturedAt: at(8, 0) },
        { id: "c", capturedAt: at(7, 0) },
      ],
      (id) => (id === "b" ? 150 : undefined),
    );
    const expected = [
      [0, 96],
      [96 + 560 / 24, 150],
      [96 + 560 / 24 + 150 + 560 / 24, 96],
    ];
    cards.forEach((c, i) => {
      expect(c.top).toBeCloseTo(expected[i][0], 6);
      expect(c.height).toBe(expected[i][1]);
    });
    expect(height).toBeCloseTo(cards[2].top + 96 + 24, 5);
  });

  it("orders by the timestamp text, newest first, whatever the list order", () => {
    const { cards } = layoutDay(
      [
        { id: "mid", capturedAt: at(12, 0) },
        { id: "late", capturedAt: at(18, 0) },
        { id: "early", capturedAt: at(6, 0) },
      ],
      () => 50,
    );
    expect(cards.map((c) => c.id)).toEqual(["late", "mid", "early"]);
  });

  it("an empty day is the minimum height", () => {
    expect(layoutDay([], () => 1)).toEqual({ cards: [], height: 120 });
  });
});
