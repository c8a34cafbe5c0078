import { beforeEach, describe, expect, it, vi } from "vitest";

const declared = vi.hoisted(() => vi.fn());
vi.mock("./theme/serifGlyphs", () => ({ declareSerifSubsetsAsNeeded: declared }));

import { setRuntime } from "./core/env";
import { freshCore } from "./core/testkit";
import { pageDrawn, startPage } from "./startPage";

describe("the serif face's subsets", () => {
  let frames: Array<() => void>;
  beforeEach(() => {
    declared.mockClear();
    freshCore();
    frames = [];
    setRuntime({ afterNextFrame: (fn) => void frames.push(fn) });
    document.body.innerHTML = '<div id="boot">正在启动…</div><div id="root"></div>';
  });

  it("are declared before the first drawing by default (the Capture page)", () => {
    startPage();
    expect(declared).toHaveBeenCalledOnce();
    pageDrawn();
    expect(frames).toHaveLength(0);
    expect(declared).toHaveBeenCalledOnce();
  });

  it("wait for the first frame when asked (the Main page), and are declared once", () => {
    startPage({ serifAfterFirstFrame: true });
    pageDrawn();
    expect(declared).not.toHaveBeenCalled();
    expect(document.getElementById("boot")).toBeNull();
    frames.forEach((fn) => fn());
    expect(declared).toHaveBeenCalledOnce();
    pageDrawn();
    expect(frames).toHaveLength(1);
  });
});
