import { describe, expect, it } from "vitest";
import { MOOD_PRESETS, moodBlend, moodStyleVars, moodWeights, type Rgb } from "./moodBlend";

const weightsOf = (v: number, a: number, confidence?: number) =>
  Object.fromEntries(MOOD_PRESETS.map((p, k) => [p.name, moodWeights(v, a, confidence)[k]]));

function expectRgb(actual: Rgb, expected: Rgb, within = 1) {
  actual.forEach((c, k) => expect(Math.abs(c - expected[k])).toBeLessThanOrEqual(within));
}

describe("mood blend", () => {
  // Expected values from the blend rule (stops within one unit per channel).
  const cases = [
    {
      name: "the neutral point",
      at: [0.5, 0.5, 1], top: "fog", weight: 0.811, first: [221.4, 219.3, 212.4],
      brightness: 0.988, driftSec: 125.6, mist: 0.69, rain: 0.028, horizon: 0.051, lightText: true,
    },
    {
      name: "no digest yet: the neutral point at confidence 0, fog everywhere",
      at: [0.5, 0.5, 0], top: "fog", weight: 0.811, first: [221.4, 219.3, 212.4],
      brightness: 0.988, driftSec: 125.6, mist: 0.69, rain: 0.028, horizon: 0.051, lightText: true,
    },
    {
      name: "confidence 0.39 ignores the coordinate",
      at: [0.9, 0.1, 0.39], top: "fog", weight: 0.811, first: [221.4, 219.3, 212.4],
      brightness: 0.988, driftSec: 125.6, mist: 0.69, rain: 0.028, horizon: 0.051, lightText: true,
    },
    {
      name: "confidence 0.4 uses it",
      at: [0.9, 0.1, 0.4], top: "clear", weight: 0.56, first: [201.2, 209, 208.1],
      brightness: 1.015, driftSec: 88.76, mist: 0.206, rain: 0.024, horizon: 0.083, lightText: true,
    },
    {
      name: "bright: at clear's own point",
      at: [0.78, 0.28, 1], top: "clear", weight: 0.678, first: [205.9, 217.4, 217.7],
      brightness: 1.031, driftSec: 87.06, mist: 0.173, rain: 0.014, horizon: 0.046, lightText: true,
    },
    {
      name: "lively: at spark's own point",
      at: [0.8, 0.8, 1], top: "spark", weight: 0.722, first: [230.7, 186, 136],
      brightness: 1.049, driftSec: 47.46, mist: 0.135, rain: 0.025, horizon: 0.023, lightText: true,
    },
    {
      name: "rainy: at tense's own point, dark shading",
      at: [0.26, 0.76, 1], top: "tense", weight: 0.68, first: [166.7, 176.4, 187.4],
      brightness: 0.9, driftSec: 60, mist: 0.175, rain: 0.373, horizon: 0.047, lightText: false,
    },
    {
      name: "dusk: a strong horizon glow, dark shading",
      at: [0.26, 0.24, 1], top: "dusk", weight: 0.679, first: [105.2, 109.7, 126.8],
      brightness: 0.849, driftSec: 109.17, mist: 0.175, rain: 0.026, horizon: 0.679, lightText: false,
    },
    {
      name: "a corner of the plane still blends",
      at: [0, 0, 1], top: "dusk", weight: 0.465, first: [138.7, 141.6, 151.4],
      brightness: 0.893, driftSec: 103.14, mist: 0.243, rain: 0.056, horizon: 0.465, lightText: false,
    },
  ] as const;

  it.each(cases)("$name", (c) => {
    const [v, a, confidence] = c.at;
    const weights = weightsOf(v, a, confidence);
    expect(Object.values(weights).reduce((s, w) => s + w, 0)).toBeCloseTo(1, 12);
    const top = Object.entries(weights).sort((x, y) => y[1] - x[1])[0];
    expect(top[0]).toBe(c.top);
    expect(top[1]).toBeCloseTo(c.weight, 2);
    const blend = moodBlend(v, a, confidence);
    expectRgb(blend.stops[0], c.first);
    expect(blend.brightness).toBeCloseTo(c.brightness, 2);
    expect(blend.driftSec).toBeCloseTo(c.driftSec, 1);
    expect(blend.mist).toBeCloseTo(c.mist, 2);
    expect(blend.rain).toBeCloseTo(c.rain, 2);
    expect(blend.horizon).toBeCloseTo(c.horizon, 2);
    expect(blend.lightText).toBe(c.lightText);
  });

  it("gives the neutral point's weights as worked out by hand", () => {
    const w = weightsOf(0.5, 0.5);
    for (const [name, share] of [["fog", 0.811], ["tense", 0.051], ["dusk", 0.051], ["clear", 0.05], ["spark", 0.037]] as const)
      expect(w[name]).toBeCloseTo(share, 3);
  });

  it("defaults confidence to 1", () => {
    expect(moodBlend(0.26, 0.76)).toEqual(moodBlend(0.26, 0.76, 1));
  });

  it("hands the cover its style variables: integer channels, plain numbers, seconds", () => {
    const blend = moodBlend(0.5, 0.5, 0);
    const vars = moodStyleVars(blend);
    expect(Object.keys(vars)).toEqual(["--s1", "--s2", "--s3", "--b", "--sat", "--drift", "--spots", "--rain", "--mist", "--horizon"]);
    expect(vars["--s1"]).toBe(`rgb(${blend.stops[0].map(Math.trunc).join(",")})`);
    expect(vars["--s1"]).toMatch(/^rgb\(22[01],219,21[23]\)$/);
    expect(vars["--b"]).toBe(String(blend.brightness));
    expect(Number(vars["--sat"])).toBeCloseTo(0.478, 3);
    expect(vars["--drift"]).toBe(`${blend.driftSec}s`);
    expect(vars["--drift"]).toMatch(/^125\.\d+s$/);
    expect(Number(vars["--mist"])).toBeCloseTo(0.69, 2);
    expect(vars["--spots"]).toBe(String(blend.spots));
    expect(vars["--rain"]).toBe(String(blend.rain));
    expect(vars["--horizon"]).toBe(String(blend.horizon));
  });

  it("truncates channels rather than rounding them", () => {
    const vars = moodStyleVars({ ...moodBlend(0.5, 0.5), stops: [[10.99, 0.5, 255], [1, 2, 3], [4, 5, 6.999]] });
    expect([vars["--s1"], vars["--s3"]]).toEqual(["rgb(10,0,255)", "rgb(4,5,6)"]);
  });
});
