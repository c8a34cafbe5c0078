import { describe, expect, it } from "vitest";
import { pasteIntoBoxes, typeIntoBox } from "./codeBoxes";

const boxes = (s: string) => Array.from({ length: 6 }, (_, i) => s[i] ?? "").map((c) => (c === "_" ? "" : c));

describe("code boxes", () => {
  it.each([
    ["one digit moves to the next box", "______", 0, "4", "4_____", 1],
    ["one digit in the last box stays there", "12345_", 5, "6", "123456", 5],
    ["a letter empties the box and keeps focus", "12____", 1, "x", "1_____", 1],
    ["several digits fill onwards", "______", 1, "789", "_789__", 4],
    ["more digits than boxes are dropped", "______", 3, "98765", "___987", 5],
    ["digits among other characters", "______", 0, "1a2", "12____", 2],
  ])("%s", (_, before, i, typed, after, focus) => {
    expect(typeIntoBox(boxes(before), i, typed)).toEqual({ boxes: boxes(after), focus });
  });

  it.each([
    ["six digits among letters and spaces", "code: 1 2 3-4 5 6 !", "123456", 5],
    ["three digits", "ab 907", "907___", 3],
    ["more than six", "12345678", "123456", 5],
  ])("paste: %s", (_, text, after, focus) => {
    expect(pasteIntoBoxes(text)).toEqual({ boxes: boxes(after), focus });
  });

  it("leaves a paste without digits to the normal handling", () => {
    expect(pasteIntoBoxes("no digits")).toBeNull();
  });
});
