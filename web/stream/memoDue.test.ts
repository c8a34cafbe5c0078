import { describe, expect, it } from "vitest";
import { isMemoDue } from "./memoDue";

describe("memo due", () => {
  // 23:30 UTC on 15 Dec: in zones east of UTC the local date is already the 16th; the rule stays on UTC.
  const now = new Date("2026-12-15T23:30:00.000Z");
  it.each<[string | undefined | null, boolean]>([
    ["2026-12-15", true],
    ["2026-12-14", true],
    ["2025-01-01", true],
    ["2026-12-16", false],
    [undefined, false],
    [null, false],
    ["", false],
  ])("at %s → due %s", (at, due) => {
    expect(isMemoDue({ at }, now)).toBe(due);
  });
});
