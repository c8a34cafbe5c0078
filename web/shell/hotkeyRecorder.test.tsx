import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { resetRuntime, setRuntime } from "../core/env";
import { installFakeBridge } from "./hotkeyFakeBridge";
import { HotkeyRecorderButton, HotkeySettingRow } from "./hotkeyRecorder";

function setup() {
  const changed = vi.fn();
  window.addEventListener("zorv:hotkey-changed", changed);
  const user = userEvent.setup();
  render(<HotkeySettingRow />);
  const button = screen.getByRole("button", { name: "全局唤起快捷键" });
  return { user, button, changed, done: () => window.removeEventListener("zorv:hotkey-changed", changed) };
}

afterEach(() => {
  cleanup();
  localStorage.clear();
  resetRuntime();
});

describe("hotkey recorder", () => {
  it("shows the stored accelerator and records the next combination in the fixed modifier order", async () => {
    const { user, button, changed, done } = setup();
    // The test page's user agent is a Linux one: the Command key reads "Super" there.
    expect(button.textContent).toBe("Super + Shift + Space");
    expect(screen.getByText(/在任何软件里按一下就弹出速记窗/)).toBeTruthy();

    await user.click(button);
    expect(button.textContent).toBe("按下新组合键…");
    expect(document.activeElement).toBe(button);

    // Shift, then Command, then K: only modifiers at first, so the recorder waits.
    await user.keyboard("{Shift>}{Meta>}");
    expect(button.textContent).toBe("按下新组合键…");
    expect(changed).not.toHaveBeenCalled();
    await user.keyboard("k{/Meta}{/Shift}");

    expect(button.textContent).toBe("Super + Shift + K");
    expect(localStorage.getItem("zorv.hotkey")).toBe("Cmd+Shift+K");
    expect(changed).toHaveBeenCalledTimes(1);
    done();
  });

  it.each(["{Meta>} {/Meta}", "{Meta>}{Tab}{/Meta}"])("refuses %s silently and keeps recording", async (keys) => {
    const { user, button, changed, done } = setup();
    await user.click(button);
    await user.keyboard(keys);
    expect(button.textContent).toBe("按下新组合键…");
    expect(document.activeElement).toBe(button);
    expect(localStorage.getItem("zorv.hotkey")).toBeNull();
    expect(changed).not.toHaveBeenCalled();

    await user.keyboard("{Control>}{Meta>}k{/Meta}{/Control}");
    expect(button.textContent).toBe("Ctrl + Super + K");
    expect(localStorage.getItem("zorv.hotkey")).toBe("Ctrl+Cmd+K");
    done();
  });

  it("records Escape as an accelerator of its own", async () => {
    const { user, button, done } = setup();
    await user.click(button);
    await user.keyboard("{Escape}");
    expect(localStorage.getItem("zorv.hotkey")).toBe("Escape");
    expect(button.textContent).toBe("Escape");
    done();
  });

  it("stops without a change when it loses focus", async () => {
    localStorage.setItem("zorv.hotkey", "Ctrl+Alt+K");
    const { user, button, changed, done } = setup();
    await user.click(button);
    await user.click(document.body);
    expect(button.textContent).toBe("Ctrl + Alt + K");
    await user.keyboard("{Meta>}j{/Meta}");
    expect(localStorage.getItem("zorv.hotkey")).toBe("Ctrl+Alt+K");
    expect(changed).not.toHaveBeenCalled();
    done();
  });

  it("shows the new accelerator even when the store refuses it", async () => {
    setRuntime({
      storage: () => ({
        getItem: () => null,
        setItem: () => {
          throw new Error("quota");
        },
        removeItem: () => {},
      }),
    });
    render(<HotkeyRecorderButton />);
    const button = screen.getByRole("button");
    fireEvent.click(button);
    fireEvent.keyDown(button, { key: "F5" });
    expect(button.textContent).toBe("F5");
  });
});

describe("hotkey recorder in the desktop shell", () => {
  afterEach(() => {
    setRuntime({ bridge: () => undefined });
  });

  /** The shell's side: answers each zorv:hotkey-changed as `answer` says. */
  function shell(answer: (accelerator: string) => { ok: boolean; error: string | null } | null) {
    const bridge = installFakeBridge();
    bridge.emit.mockImplementation(async (name: string, payload: unknown) => {
      if (name !== "zorv:hotkey-changed") return;
      const said = answer(payload as string);
      if (said) queueMicrotask(() => bridge.send("zorv:hotkey-registered", { accelerator: payload, ...said }));
    });
    return bridge;
  }

  it("takes Super as the Command key (WebKitGTK names the key and sets no flag) and stores what the shell took", async () => {
    const bridge = shell(() => ({ ok: true, error: null }));
    const { user, button, changed, done } = setup();
    await user.click(button);
    expect(bridge.sent()).toContainEqual(["zorv:hotkey-pause", null]);
    fireEvent.keyDown(button, { key: "Super" });
    fireEvent.keyDown(button, { key: "Shift", shiftKey: true });
    fireEvent.keyDown(button, { key: " ", shiftKey: true });
    await waitFor(() => expect(localStorage.getItem("zorv.hotkey")).toBe("Cmd+Shift+Space"));
    expect(button.textContent).toBe("Super + Shift + Space");
    expect(bridge.sent()).toContainEqual(["zorv:hotkey-changed", "Cmd+Shift+Space"]);
    expect(changed).toHaveBeenCalledTimes(1);
    done();
  });

  it.each([
    ["the desktop refused it", { ok: false, error: "the combination is held by another client" }, "这个组合键被别的程序占用了，没有换成它，换一个试试。"],
    ["the shell knows no such key", { ok: false, error: "unknown" }, "这个组合键在这台电脑上用不了，没有换成它，换一个试试。"],
  ])("refuses a combination in the row with a message when %s, and gives the shell the old one back", async (_, said, message) => {
    localStorage.setItem("zorv.hotkey", "Ctrl+Alt+K");
    const bridge = shell((a) => (a === "Ctrl+Alt+J" ? said : { ok: true, error: null }));
    const { user, button, changed, done } = setup();
    await user.click(button);
    fireEvent.keyDown(button, { key: "j", ctrlKey: true, altKey: true });
    expect((await screen.findByRole("alert")).textContent).toBe(message);
    expect(localStorage.getItem("zorv.hotkey")).toBe("Ctrl+Alt+K");
    expect(button.textContent).toBe("Ctrl + Alt + K");
    expect(bridge.sent().at(-1)).toEqual(["zorv:hotkey-changed", "Ctrl+Alt+K"]);
    expect(changed).not.toHaveBeenCalled();

    // The next try clears the message.
    await user.click(button);
    expect(screen.queryByRole("alert")).toBeNull();
    done();
  });

  it("gives the shell the stored combination back when recording is given up", async () => {
    localStorage.setItem("zorv.hotkey", "Ctrl+Alt+K");
    const bridge = shell(() => ({ ok: true, error: null }));
    const { user, button, done } = setup();
    await user.click(button);
    await user.click(document.body);
    expect(bridge.sent().slice(-2)).toEqual([["zorv:hotkey-pause", null], ["zorv:hotkey-changed", "Ctrl+Alt+K"]]);
    done();
  });
});
