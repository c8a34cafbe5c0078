import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { BackgroundLayer } from "./BackgroundLayer";
import { Sky } from "./Sky";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const root = document.documentElement;

describe("background layer", () => {
  it("switches the root's data-sky at the next minute tick and removes it when torn down", () => {
    vi.setSystemTime(new Date(2026, 11, 15, 18, 59, 30));
    const { container, unmount } = render(<BackgroundLayer />);
    expect(root.getAttribute("data-sky")).toBe("dusk");
    const layer = container.querySelector(".zorv-bg") as HTMLElement;
    expect(layer.style.getPropertyValue("--bg-base")).toBe("#F0E4CD");

    act(() => void vi.advanceTimersByTime(60_000));
    expect(root.getAttribute("data-sky")).toBe("night");
    expect(layer.style.getPropertyValue("--bg-base")).toBe("#16171B");
    expect(layer.style.getPropertyValue("--grain-opacity")).toBe("0.05");

    unmount();
    expect(root.hasAttribute("data-sky")).toBe(false);
  });

  it("carries no data-sky in the day", () => {
    vi.setSystemTime(new Date(2026, 11, 15, 9, 0));
    render(<BackgroundLayer />);
    expect(root.hasAttribute("data-sky")).toBe(false);
  });
});

describe("sky", () => {
  it("publishes the on-sky colour, hides the sun at night and shows the stars", () => {
    vi.setSystemTime(new Date(2026, 11, 15, 21, 0));
    const { container, unmount } = render(<Sky />);
    expect(root.style.getPropertyValue("--on-sky")).toBe("#EEF0F6");
    const stars = container.querySelector(".zorv-sky-stars") as SVGElement;
    expect(Number(stars.style.opacity)).toBeCloseTo(0.78, 2);
    expect(stars.querySelectorAll("circle")).toHaveLength(42);
    expect((container.querySelector(".zorv-sky-sun") as HTMLElement).style.opacity).toBe("0");
    unmount();
    expect(root.style.getPropertyValue("--on-sky")).toBe("");
  });

  it("fades the next gradient in on the other layer at each 30 s update", () => {
    vi.setSystemTime(new Date(2026, 11, 15, 8, 0));
    const { container } = render(<Sky />);
    const layers = () => [...container.querySelectorAll<HTMLElement>(".zorv-sky-layer")];
    expect(layers().map((l) => l.style.opacity)).toEqual(["1", "0"]);
    const before = layers()[0].style.backgroundImage;

    act(() => void vi.advanceTimersByTime(30 * 60_000 - 30_000));
    act(() => void vi.advanceTimersByTime(30_000));
    const [a, b] = layers();
    expect(a.style.opacity === "1" || b.style.opacity === "1").toBe(true);
    const front = a.style.opacity === "1" ? a : b;
    expect(front.style.backgroundImage).not.toBe(before);
    expect((container.querySelector(".zorv-sky-sun") as HTMLElement).style.opacity).toBe("1");
  });
});
