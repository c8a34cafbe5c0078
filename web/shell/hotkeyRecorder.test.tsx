import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { resetRuntime, setRuntime } from "../core/env";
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
    expect(button.textContent).toBe("Cmd + Shift + Space");
    expect(screen.getByText(/在任何软件里按一下就弹出速记窗/)).toBeTruthy();

    await user.click(button);
    expect(button.textContent).toBe("按下新组合键…");
    expect(document.activeElement).toBe(button);

    // Shift, then Command, then K: only modifiers at first, so the recorder waits.
    await user.keyboard("{Shift>}{Meta>}");
    expect(button.textContent).toBe("按下新组合键…");
    expect(changed).not.toHaveBeenCalled();
    await user.keyboard("k{/Meta}{/Shift}");

    expect(button.textContent).toBe("Cmd + Shift + K");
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
    expect(button.textContent).toBe("Ctrl + Cmd + K");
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
