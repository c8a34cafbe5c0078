import { describe, expect, it } from "vitest";
import { applyPlatformFaces, facesFor } from "./platformFaces";

describe("facesFor", () => {
  it.each([
    ["the desktop shell on Linux", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15", "generic"],
    ["Chromium on Linux", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36", "generic"],
    ["Safari on macOS", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15", null],
    ["Edge on Windows", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0", null],
    ["Chrome on Android", "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36", null],
  ])("%s", (_name, ua, expected) => {
    expect(facesFor(ua)).toBe(expected);
  });

  it("marks the root only where the generic stacks apply", () => {
    const linux = document.createElement("html");
    applyPlatformFaces(linux, "Mozilla/5.0 (X11; Linux x86_64)");
    expect(linux.dataset.faces).toBe("generic");
    const mac = document.createElement("html");
    applyPlatformFaces(mac, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)");
    expect(mac.dataset.faces).toBeUndefined();
  });
});
