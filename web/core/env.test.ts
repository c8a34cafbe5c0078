import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { env } from "./env";

describe("afterNextFrame", () => {
  let frames: FrameRequestCallback[];
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
  const visibility = (state: DocumentVisibilityState) => vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);

  it.each([
    { name: "a visible page: once its frame is drawn", state: "visible" as const, frame: true, at: 0 },
    { name: "a visible page whose frame never comes (hidden meanwhile): after a second", state: "visible" as const, frame: false, at: 1000 },
    { name: "a hidden page: at once, waiting for no frame", state: "hidden" as const, frame: false, at: 0 },
  ])("runs exactly once for $name", async ({ state, frame, at }) => {
    visibility(state);
    const fn = vi.fn();
    env.afterNextFrame(fn);
    await vi.advanceTimersByTimeAsync(at - 1 < 0 ? 0 : at - 1);
    if (frame) {
      expect(fn).not.toHaveBeenCalled();
      frames.forEach((cb) => cb(0));
    }
    await vi.advanceTimersByTimeAsync(at === 0 ? 0 : 1);
    expect(fn).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(5000);
    frames.forEach((cb) => cb(0));
    await vi.advanceTimersByTimeAsync(10);
    expect(fn).toHaveBeenCalledOnce();
  });
});
