import { describe, expect, it, vi } from "vitest";
import { workerWanted } from "./register";
import { applyUpdate, setUpdateReady, subscribeUpdate, updateReady, SKIP_WAITING_MESSAGE } from "./updates";

describe("reloading into a new build", () => {
  it("asks the waiting build to take over and reloads once it has, not before", () => {
    const listeners: Array<() => void> = [];
    const post = vi.fn();
    const reload = vi.fn();
    applyUpdate({ waiting: () => ({ postMessage: post }), onControllerChange: (fn) => listeners.push(fn), reload });
    expect(post).toHaveBeenCalledWith(SKIP_WAITING_MESSAGE);
    expect(reload).not.toHaveBeenCalled();
    listeners.forEach((fn) => fn());
    listeners.forEach((fn) => fn());
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("reloads at once when the new build already took over from another tab", () => {
    const reload = vi.fn();
    applyUpdate({ waiting: () => null, onControllerChange: () => undefined, reload });
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("tells its listeners when a build is ready, once per change", () => {
    const seen: boolean[] = [];
    const off = subscribeUpdate(() => seen.push(updateReady()));
    setUpdateReady(true);
    setUpdateReady(true);
    setUpdateReady(false);
    off();
    expect(seen).toEqual([true, false]);
  });
});

describe("where a worker is registered", () => {
  const page = { protocol: "http:", bridge: false, built: true, supported: true };
  it.each([
    ["a built page the service serves", page, true],
    ["over https", { ...page, protocol: "https:" }, true],
    ["the desktop shell's own scheme", { ...page, protocol: "mirelle:" }, false],
    ["any page with the shell's bridge", { ...page, bridge: true }, false],
    ["the development server", { ...page, built: false }, false],
    ["a browser without workers", { ...page, supported: false }, false],
  ])("%s: %s", (_what, facts, wanted) => {
    expect(workerWanted(facts)).toBe(wanted);
  });
});
