import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { resetRuntime } from "../core/env";
import { installFakeBridge } from "./hotkeyFakeBridge";
import { parseHotkeyPath } from "./hotkeyPath";
import { HotkeySettingRow } from "./hotkeyRecorder";

const COMMAND_ONLY_NOTE =
  "这个桌面不让程序自己抓快捷键，得由桌面来绑：在系统设置的键盘快捷键里新建一个自定义快捷键，让它运行下面这条命令，按下就会弹出速记窗。";
const PORTAL_UNBOUND = "桌面还没有给它绑定按键，可以在系统设置的快捷键里指定。";
const boundText = (keys: string) => `桌面实际绑定的是 ${keys}。想换的话在这里录一个新的，或者到系统设置的快捷键里改。`;

let bridge: ReturnType<typeof installFakeBridge> | undefined;

afterEach(() => {
  cleanup();
  bridge?.remove();
  bridge = undefined;
  localStorage.clear();
  resetRuntime();
});

async function rowWithShell(payload: unknown) {
  bridge = installFakeBridge();
  render(<HotkeySettingRow />);
  await waitFor(() => expect(bridge!.sent()).toContainEqual(["zorv:hotkey-path-get", null]));
  act(() => bridge!.send("zorv:hotkey-path", payload));
}

describe("the hotkey row follows the shell's hotkey path", () => {
  it("where only the desktop may bind keys, shows the command to bind with a copy button instead of the recorder", async () => {
    const user = userEvent.setup(); // before the stand-in below: it puts a clipboard of its own in place
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await rowWithShell({ path: "command", why: "a Wayland session", command: "mirelle --toggle-capture", bound: null });

    expect(screen.getByText(COMMAND_ONLY_NOTE)).toBeTruthy();
    expect(screen.getByLabelText("唤起速记窗的命令").textContent).toBe("mirelle --toggle-capture");
    expect(screen.queryByRole("button", { name: "全局唤起快捷键" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "复制命令" }));
    expect(writeText).toHaveBeenCalledWith("mirelle --toggle-capture");
    expect(screen.getByRole("button", { name: "已复制" })).toBeTruthy();
  });

  it.each([
    ["what the desktop bound", "Shift+Meta+Space", boundText("Shift+Meta+Space")],
    ["that the desktop bound nothing yet", "", PORTAL_UNBOUND],
  ])("with the portal, keeps the recorder and says %s", async (_what, bound, text) => {
    await rowWithShell({ path: "portal", why: "", command: "mirelle --toggle-capture", bound });
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("button", { name: "全局唤起快捷键" })).toBeTruthy();
  });

  it("follows a change the user makes in the desktop's settings", async () => {
    await rowWithShell({ path: "portal", why: "", command: "m --toggle-capture", bound: "Shift+Meta+Space" });
    act(() => bridge!.send("zorv:hotkey-path", { path: "portal", why: "", command: "m --toggle-capture", bound: "Ctrl+Alt+K" }));
    expect(screen.getByText(boundText("Ctrl+Alt+K"))).toBeTruthy();
    expect(screen.queryByText(boundText("Shift+Meta+Space"))).toBeNull();
  });

  it("with the X11 grab, or before the portal has answered, is the recorder as before", async () => {
    for (const payload of [
      { path: "x11", why: "", command: "mirelle --toggle-capture", bound: null },
      { path: "portal", why: "", command: "mirelle --toggle-capture", bound: null },
    ]) {
      await rowWithShell(payload);
      expect(screen.getByRole("button", { name: "全局唤起快捷键" })).toBeTruthy();
      expect(screen.queryByText(COMMAND_ONLY_NOTE)).toBeNull();
      expect(screen.queryByText(PORTAL_UNBOUND)).toBeNull();
      cleanup();
      bridge!.remove();
    }
  });

  it("reads only well-formed answers", () => {
    const cases: Array<[unknown, ReturnType<typeof parseHotkeyPath>]> = [
      [{ path: "command", command: "c", bound: null }, { path: "command", command: "c", bound: null }],
      [{ path: "portal", command: "c", bound: "Ctrl+K" }, { path: "portal", command: "c", bound: "Ctrl+K" }],
      [{ path: "portal", command: "c", bound: 3 }, { path: "portal", command: "c", bound: null }],
      [{ path: "wayland", command: "c" }, null],
      [{ path: "x11" }, null],
      ["x11", null],
      [null, null],
    ];
    for (const [payload, expected] of cases) expect(parseHotkeyPath(payload)).toEqual(expected);
  });
});
