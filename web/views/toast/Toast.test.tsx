import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastProvider, useToast } from "./Toast";

let say: ReturnType<typeof useToast> = () => {};
function Speaker() {
  say = useToast();
  return null;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("Toast", () => {
  it("shows a text for 2600 ms; a new text replaces it and restarts the time", () => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Speaker />
      </ToastProvider>,
    );
    const slot = screen.getByRole("status");
    act(() => say("第一句"));
    expect(slot.textContent).toBe("第一句");
    act(() => vi.advanceTimersByTime(2000));
    act(() => say("第二句"));
    expect(slot.textContent).toBe("第二句");
    act(() => vi.advanceTimersByTime(2000));
    expect(slot.textContent).toBe("第二句");
    act(() => vi.advanceTimersByTime(600));
    expect(slot.textContent).toBe("");
  });

  it("keeps the first 80 characters, counting characters outside the basic plane as one", () => {
    render(
      <ToastProvider>
        <Speaker />
      </ToastProvider>,
    );
    act(() => say("🐦".repeat(79) + "尾巴还很长"));
    expect(screen.getByRole("status").textContent).toBe("🐦".repeat(79) + "尾");
  });

  it("a line with an action offers its button for 5000 ms; the button runs it once and closes the line", () => {
    vi.useFakeTimers();
    render(
      <ToastProvider>
        <Speaker />
      </ToastProvider>,
    );
    const run = vi.fn();
    act(() => say("已删除", { label: "撤销", run }));
    act(() => vi.advanceTimersByTime(4000));
    act(() => screen.getByRole("button", { name: "撤销" }).click());
    expect(run).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("status").textContent).toBe("");
    act(() => say("再删一条", { label: "撤销", run }));
    act(() => vi.advanceTimersByTime(5000));
    expect(screen.queryByRole("button", { name: "撤销" })).toBeNull();
  });
});
