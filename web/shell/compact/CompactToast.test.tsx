import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { COMPACT_TOAST_MS, CompactToast, showToast } from "./CompactToast";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the Compact toast", () => {
  it("shows a line for its time, a new line replaces it and restarts the time; unmounted, it hears nothing", () => {
    vi.useFakeTimers();
    const { unmount } = render(<CompactToast />);
    const slot = screen.getByRole("status");
    act(() => showToast("已挂起"));
    expect(slot.textContent).toBe("已挂起");
    act(() => vi.advanceTimersByTime(COMPACT_TOAST_MS - 500));
    act(() => showToast("已纠正"));
    expect(slot.textContent).toBe("已纠正");
    act(() => vi.advanceTimersByTime(COMPACT_TOAST_MS - 1));
    expect(slot.textContent).toBe("已纠正");
    unmount();
    expect(() => showToast("没人听")).not.toThrow();
  });
});
