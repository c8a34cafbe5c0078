import { afterEach, describe, expect, it } from "vitest";
import { resetRuntime, setRuntime } from "../core/env";
import { displayHotkey, formatKeyPress, keyPressMatches, readHotkey, writeHotkey, type KeyPress } from "./hotkey";

const press = (key: string, mods: Partial<Omit<KeyPress, "key">> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("format key press", () => {
  it.each([
    [press(" ", { metaKey: true, shiftKey: true }), "Cmd+Shift+Space"],
    [press("k", { ctrlKey: true, metaKey: true }), "Ctrl+Cmd+K"],
    [press("x", { shiftKey: true, altKey: true, metaKey: true, ctrlKey: true }), "Ctrl+Cmd+Alt+Shift+X"],
    [press("!", { shiftKey: true }), "Shift+!"],
    [press("F5"), "F5"],
    [press("a"), "A"],
    [press("Escape"), "Escape"],
    [press("ArrowUp", { altKey: true }), "Alt+ArrowUp"],
    [press("é"), "É"],
  ])("%o forms %s", (e, expected) => {
    expect(formatKeyPress(e)).toBe(expected);
  });

  it.each(["Control", "Meta", "Alt", "Shift"])("a press of %s alone forms nothing yet", (key) => {
    expect(formatKeyPress(press(key, { metaKey: true, shiftKey: true }))).toBeNull();
  });

  it("matches only the exact string, order and case included", () => {
    const e = press(" ", { metaKey: true, shiftKey: true });
    expect(keyPressMatches(e, "Cmd+Shift+Space")).toBe(true);
    expect(keyPressMatches(e, "Shift+Cmd+Space")).toBe(false);
    expect(keyPressMatches(e, "cmd+shift+space")).toBe(false);
    expect(keyPressMatches(press("Shift", { shiftKey: true }), "Shift")).toBe(false);
  });
});

describe("stored hotkey", () => {
  afterEach(() => {
    resetRuntime();
    localStorage.clear();
  });

  it("defaults when nothing or an empty string is stored", () => {
    expect(readHotkey()).toBe("Cmd+Shift+Space");
    localStorage.setItem("zorv.hotkey", "");
    expect(readHotkey()).toBe("Cmd+Shift+Space");
    writeHotkey("Ctrl+Alt+K");
    expect(localStorage.getItem("zorv.hotkey")).toBe("Ctrl+Alt+K");
    expect(readHotkey()).toBe("Ctrl+Alt+K");
  });

  it("defaults when storage cannot be read, and ignores a refused write", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
      removeItem: () => {},
    };
    setRuntime({ storage: () => broken });
    expect(readHotkey()).toBe("Cmd+Shift+Space");
    expect(() => writeHotkey("F5")).not.toThrow();
  });

  it("spells the display form with spaces", () => {
    expect(displayHotkey("Cmd+Shift+Space")).toBe("Cmd + Shift + Space");
    expect(displayHotkey("F5")).toBe("F5");
  });
});
