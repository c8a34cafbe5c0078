import { describe, expect, it } from "vitest";
import { fragment } from "../../core/testkit";
import { continuedWeeks, oldestHeldWeek, weekHeld } from "./useOlderWeeks";

describe("weeks further back", () => {
  it.each<[string, string[], string[] | null, string[]]>([
    ["without the service's list, the held weeks", ["2026-W20", "2026-W19"], null, ["2026-W20", "2026-W19"]],
    ["continued by older weeks only", ["2026-W20", "2026-W18"], ["2026-W20", "2026-W19", "2026-W10", "2025-W50"], ["2026-W20", "2026-W18", "2026-W10", "2025-W50"]],
  ])("%s", (_what, local, service, expected) => {
    expect(continuedWeeks(local, service)).toEqual(expected);
  });

  it("counts a week held only when it lies after the oldest held line's week", () => {
    const list = [fragment({ capturedAt: "2026-05-20T08:00:00.000Z" }), fragment({ id: "local-x", capturedAt: "2020-01-01T08:00:00.000Z" })];
    const oldest = oldestHeldWeek(list);
    expect(oldest).not.toBeNull();
    expect(weekHeld(oldest!, oldest)).toBe(false);
    expect(weekHeld("2026-W40", oldest)).toBe(true);
    expect(weekHeld("2026-W01", oldest)).toBe(false);
    expect(weekHeld("2026-W40", null)).toBe(false);
  });
});
