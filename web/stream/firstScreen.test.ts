import { describe, expect, it } from "vitest";
import { firstScreenDays } from "./firstScreen";

const day = (offset: number, n: number) => [offset, Array.from({ length: n }, (_, i) => i)] as const;

describe("firstScreenDays", () => {
  it.each([
    ["no days", [], 0],
    ["one small day", [day(0, 3)], 1],
    ["a full first day is enough", [day(0, 40), day(1, 5)], 1],
    ["small days add up until the screen is full", [day(0, 10), day(1, 20), day(3, 10), day(4, 50)], 3],
    ["never fewer than all when they do not fill it", [day(0, 1), day(2, 1), day(9, 1)], 3],
    ["an empty leading day counts nothing", [day(0, 0), day(1, 40), day(2, 1)], 2],
  ])("%s", (_name, days, expected) => {
    expect(firstScreenDays(days, 40)).toBe(expected);
  });
});
