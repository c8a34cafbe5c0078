import { afterEach, describe, expect, it } from "vitest";
import { setRuntime } from "../../core/env";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeBridge } from "../../shell/hotkeyFakeBridge";
import { AutostartRow } from "./AutostartRow";
import { parseAutostartAnswer } from "./autostart";

afterEach(() => {
  cleanup();
  setRuntime({ bridge: () => undefined });
});

const flush = () => act(async () => {});

describe("登录时启动", () => {
  it("is not offered outside the desktop shell", () => {
    const { container } = render(<AutostartRow />);
    expect(container.innerHTML).toBe("");
  });

  it("asks the shell once it listens, and shows the state the shell reports", async () => {
    const bridge = installFakeBridge();
    render(<AutostartRow />);
    await flush();
    expect(bridge.sent()).toEqual([["zorv:autostart-get", null]]);
    expect(bridge.listeners("zorv:autostart")).toBe(1);
    const toggle = screen.getByRole("switch", { name: "登录时启动" });
    expect(toggle.hasAttribute("disabled")).toBe(true); // nothing known yet

    await act(async () => bridge.send("zorv:autostart", { enabled: true, ok: true }));
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(toggle.hasAttribute("disabled")).toBe(false);
    expect(screen.getByText("登录电脑后自动打开 Mirelle 的主窗口，热键随时可用。")).toBeTruthy();
  });

  it("asks the shell to switch, moves only with its answer, and says when the change failed", async () => {
    const bridge = installFakeBridge();
    const user = userEvent.setup();
    render(<AutostartRow />);
    await flush();
    await act(async () => bridge.send("zorv:autostart", { enabled: false, ok: true }));
    const toggle = screen.getByRole("switch", { name: "登录时启动" });

    await user.click(toggle);
    expect(bridge.sent().at(-1)).toEqual(["zorv:autostart-set", true]);
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    await act(async () => bridge.send("zorv:autostart", { enabled: true, ok: true }));
    expect(toggle.getAttribute("aria-checked")).toBe("true");

    await user.click(toggle);
    expect(bridge.sent().at(-1)).toEqual(["zorv:autostart-set", false]);
    await act(async () => bridge.send("zorv:autostart", { enabled: true, ok: false }));
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("alert").textContent).toBe("没能修改登录启动项，请稍后再试。");

    // A later answer that went through clears the message; junk is ignored.
    await act(async () => bridge.send("zorv:autostart", "yes"));
    await act(async () => bridge.send("zorv:autostart", { enabled: false, ok: true }));
    expect(toggle.getAttribute("aria-checked")).toBe("false");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("stops listening when the row goes away", async () => {
    const bridge = installFakeBridge();
    const { unmount } = render(<AutostartRow />);
    await flush();
    unmount();
    expect(bridge.listeners("zorv:autostart")).toBe(0);
  });

  it.each([
    [{ enabled: true, ok: true }, { enabled: true, ok: true }],
    [{ enabled: false, ok: false }, { enabled: false, ok: false }],
    [{ enabled: "true", ok: true }, null],
    [{ enabled: true }, null],
    [null, null],
    [true, null],
    ["{}", null],
  ])("reads the answer %j as %j", (payload, answer) => {
    expect(parseAutostartAnswer(payload)).toEqual(answer);
  });
});
