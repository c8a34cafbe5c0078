import { describe, expect, it } from "vitest";
import { chooseLayout } from "./layout";

const DESKTOP_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0 Safari/537.36";
const ANDROID_UA = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0 Mobile Safari/537.36";
const SHOUTING_UA = "SomeShell/1.0 (ANDROID 13)";

describe("layout decision", () => {
  it.each([
    // width, bridge, user agent, signed in → frame, capture panel
    [1280, false, DESKTOP_UA, false, "login", false],
    [390, false, ANDROID_UA, false, "login", false],
    [390, false, DESKTOP_UA, true, "compact", false],
    [767, true, DESKTOP_UA, true, "compact", false],
    [767, false, ANDROID_UA, true, "compact", false],
    [768, true, DESKTOP_UA, true, "desktop", false],
    [768, false, DESKTOP_UA, true, "desktop", true],
    [1280, true, ANDROID_UA, true, "desktop", true],
    [1280, true, SHOUTING_UA, true, "desktop", true],
    [1280, false, ANDROID_UA, true, "desktop", true],
    [1280, true, DESKTOP_UA, true, "desktop", false],
  ] as const)("%i px, bridge %s, %s, signed in %s → %s (panel %s)", (width, bridge, userAgent, signedIn, frame, capturePanel) => {
    expect(chooseLayout({ width, bridge, userAgent, signedIn })).toEqual({ frame, capturePanel });
  });
});
