import { describe, expect, it } from "vitest";
import { hotkeyAsRead } from "./hotkeyNames";

const LINUX = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36";
const MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15";
const ANDROID = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Mobile Safari/537.36";

describe("the hotkey as a user reads it", () => {
  it.each([
    ["Cmd+Shift+Space", LINUX, "Super + Shift + Space"],
    ["Ctrl+Cmd+K", LINUX, "Ctrl + Super + K"],
    ["Ctrl+Shift+K", LINUX, "Ctrl + Shift + K"],
    ["Cmd+Shift+Space", MAC, "Cmd + Shift + Space"],
    ["Cmd+Shift+Space", ANDROID, "Cmd + Shift + Space"],
  ])("%s on %s", (accelerator, ua, text) => {
    expect(hotkeyAsRead(accelerator, ua)).toBe(text);
  });
});
