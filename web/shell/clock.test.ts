import { describe, expect, it } from "vitest";
import { clockText, versionCheckOf } from "./clock";

describe("header clock", () => {
  it.each([
    [new Date(2026, 0, 1, 0, 0), "00:00"],
    [new Date(2026, 0, 1, 9, 5), "09:05"],
    [new Date(2026, 0, 1, 23, 59), "23:59"],
  ])("%s reads %s", (now, text) => expect(clockText(now)).toBe(text));
});

describe("version check", () => {
  it.each([
    [{ builtAt: "2026-11-13 15:28" }, "latest"],
    [{ builtAt: "2026-11-13 15:29" }, "newer"],
    [{ builtAt: "2026-11-13 15:28 " }, "newer"], // character for character
    [{ builtAt: 42 }, "failed"],
    [{}, "failed"],
    [null, "failed"],
  ])("answer %j is %s", (answer, check) => {
    expect(versionCheckOf(answer, "2026-11-13 15:28")).toBe(check);
  });
});
