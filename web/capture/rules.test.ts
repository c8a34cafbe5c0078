import { describe, expect, it } from "vitest";
import { HINT_IDLE, HINT_PASTED, hintFor, keepsPasteHint, keyAction } from "./rules";

describe("what a key in the Capture field asks for", () => {
  it.each([
    [{ key: "Enter" }, "买牛奶", "commit"],
    [{ key: "Enter" }, "  买牛奶  ", "commit"],
    [{ key: "Enter" }, "", "dismiss"],
    [{ key: "Enter" }, " \t ", "dismiss"],
    [{ key: "Escape" }, "留着", "dismiss"],
    [{ key: "Escape" }, "", "dismiss"],
    [{ key: "Enter", isComposing: true }, "zhong", null],
    [{ key: "Enter", keyCode: 229 }, "zhong", null],
    [{ key: "Escape", isComposing: true }, "zhong", null],
    [{ key: "a" }, "买", null],
  ] as const)("%o on %j → %s", (press, text, action) => {
    expect(keyAction(press, text)).toBe(action);
  });
});

describe("the hint under the field", () => {
  it.each([
    [false, false, HINT_IDLE],
    [true, false, HINT_PASTED],
    [true, true, HINT_IDLE],
    [false, true, HINT_IDLE],
  ])("pasted %s, committed %s", (pasted, committed, hint) => {
    expect(hintFor(pasted, committed)).toBe(hint);
  });

  it.each([
    ["insertFromPaste", true],
    ["insertText", false],
    ["deleteContentBackward", false],
    [undefined, false],
  ])("an edit of type %s keeps the paste hint: %s", (inputType, kept) => {
    expect(keepsPasteHint(inputType)).toBe(kept);
  });
});
