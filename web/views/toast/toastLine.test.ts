import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useToastLine } from "./toastLine";

afterEach(() => vi.useRealTimers());

describe("a toast's line", () => {
  it("leaves after its time, one with an action after the longer time, and at once when dismissed", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useToastLine(2200, 5000));
    act(() => result.current.say("一"));
    expect(result.current.shown).toMatchObject({ text: "一", serial: 1 });
    act(() => vi.advanceTimersByTime(2199));
    expect(result.current.shown?.text).toBe("一");
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.shown).toBeNull();

    const action = { label: "撤销", run: () => {} };
    act(() => result.current.say("二", action));
    act(() => vi.advanceTimersByTime(4999));
    expect(result.current.shown).toMatchObject({ text: "二", action });
    act(() => result.current.say("三"));
    act(() => vi.advanceTimersByTime(2199));
    expect(result.current.shown?.text).toBe("三");
    expect(result.current.shown!.serial).toBeGreaterThan(1);
    act(() => result.current.dismiss());
    expect(result.current.shown).toBeNull();
    act(() => vi.advanceTimersByTime(10_000));
    expect(result.current.shown).toBeNull();
  });
});
