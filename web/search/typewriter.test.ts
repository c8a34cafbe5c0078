import { describe, expect, it } from "vitest";
import { placeholderText, typewriterStep, TYPEWRITER_START, type Typewriter } from "./typewriter";

describe("typewriter placeholder", () => {
  it("types at 50 ms, holds the full phrase 1.8 s, erases at 22 ms, pauses 0.5 s, then the next phrase", () => {
    const phrases = ["ab", "xyz"];
    let s: Typewriter = TYPEWRITER_START;
    const trace: [string, number][] = [];
    for (let i = 0; i < 6; i++) {
      const { next, delay } = typewriterStep(s, phrases);
      s = next;
      trace.push([placeholderText(s, phrases), delay]);
    }
    expect(trace).toEqual([
      ["a", 50],
      ["ab", 1800],
      ["a", 22],
      ["", 500],
      ["x", 50],
      ["xy", 50],
    ]);
  });

  it("after the third phrase comes the first", () => {
    const { next } = typewriterStep({ phrase: 2, shown: 1, direction: -1 });
    expect(next).toEqual({ phrase: 0, shown: 0, direction: 1 });
  });
});
