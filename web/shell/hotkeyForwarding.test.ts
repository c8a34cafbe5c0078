import { afterEach, describe, expect, it } from "vitest";
import { setRuntime } from "../core/env";
import { startHotkeyForwarding } from "./hotkeyForwarding";
import { installFakeBridge } from "./hotkeyFakeBridge";

afterEach(() => {
  setRuntime({ bridge: () => undefined });
  localStorage.clear();
});

describe("hotkey forwarding", () => {
  it("sends the stored accelerator at start and after every in-page change, until stopped", async () => {
    const bridge = installFakeBridge();
    const stop = startHotkeyForwarding();
    await Promise.resolve();
    expect(bridge.sent()).toEqual([["zorv:hotkey-changed", "Cmd+Shift+Space"]]);

    localStorage.setItem("zorv.hotkey", "Ctrl+Alt+K");
    window.dispatchEvent(new Event("zorv:hotkey-changed"));
    await Promise.resolve();
    expect(bridge.sent()).toEqual([
      ["zorv:hotkey-changed", "Cmd+Shift+Space"],
      ["zorv:hotkey-changed", "Ctrl+Alt+K"],
    ]);

    stop();
    window.dispatchEvent(new Event("zorv:hotkey-changed"));
    expect(bridge.emit).toHaveBeenCalledTimes(2);
  });

  it("does nothing without the shell", () => {
    const stop = startHotkeyForwarding();
    expect(() => window.dispatchEvent(new Event("zorv:hotkey-changed"))).not.toThrow();
    stop();
  });
});
