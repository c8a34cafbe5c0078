import { describe, expect, it } from "vitest";
import { bucketOf, phaseWord, skyAt, skyAttrOf, solarElevation, starsOpacity, sunOpacity, sunPosition } from "./time";

describe("bucket and sky attribute", () => {
  it.each([
    [4, 59, "night"],
    [5, 0, "morning"],
    [8, 59, "morning"],
    [9, 0, "noon"],
    [16, 59, "noon"],
    [17, 0, "dusk"],
    [18, 59, "dusk"],
    [19, 0, "night"],
    [0, 0, "night"],
  ])("%i:%i is %s", (h, m, bucket) => {
    expect(bucketOf(new Date(2026, 5, 21, h, m).getHours())).toBe(bucket);
  });

  it("carries dusk and night, and nothing for the day palette", () => {
    expect(["morning", "noon", "dusk", "night"].map((b) => skyAttrOf(b as never))).toEqual([undefined, undefined, "dusk", "night"]);
  });
});

describe("solar elevation and phase word", () => {
  it("stands near 78 degrees at noon on 21 June and reads 正午", () => {
    const e = solarElevation(new Date(2026, 5, 21, 12, 0));
    expect(e).toBeGreaterThan(77.5);
    expect(e).toBeLessThan(79);
    expect(phaseWord(e, 12)).toBe("正午");
  });

  it("reads 星夜 at 23:00 on 21 June", () => {
    expect(phaseWord(solarElevation(new Date(2026, 5, 21, 23, 0)), 23)).toBe("星夜");
  });

  it.each([
    [-20, 3, "星夜"],
    [-20, 22, "星夜"],
    [-12, 5, "拂晓"],
    [-12, 19, "暮色"],
    [-4, 6, "日出"],
    [-4, 18, "日落"],
    [3, 7, "清晨"],
    [3, 17, "黄昏"],
    [14.99, 11.9, "清晨"],
    [15, 10.99, "上午"],
    [15, 11, "正午"],
    [40, 13.5, "正午"],
    [40, 13 + 31 / 60, "午后"],
    [40, 12, "正午"],
  ])("elevation %f at %f reads %s", (e, t, word) => {
    expect(phaseWord(e, t)).toBe(word);
  });

  it("counts 1 January as day 1 (declination near its winter low)", () => {
    // Noon on 1 January: 90 - 35 - 23.0 degrees.
    expect(solarElevation(new Date(2026, 0, 1, 12, 0))).toBeCloseTo(90 - 35 - 23.44 * Math.cos((2 * Math.PI * 11) / 365), 6);
  });
});

describe("sky", () => {
  it("blends halfway between 7.5 and 10 at 8.75 and takes the upper text colour", () => {
    const mid = (a: string, b: string) =>
      "#" + [0, 1, 2].map((i) => Math.round((parseInt(a.slice(1 + 2 * i, 3 + 2 * i), 16) + parseInt(b.slice(1 + 2 * i, 3 + 2 * i), 16)) / 2).toString(16).padStart(2, "0")).join("").toUpperCase();
    expect(skyAt(8.75)).toEqual({
      top: mid("#6F97C9", "#4D83BD"),
      middle: mid("#C3B4AD", "#9DC0E2"),
      bottom: mid("#FFDFAE", "#DCE9F6"),
      onSky: "#12305E",
      night: 0,
    });
  });

  it("wraps hours outside the day", () => {
    expect(skyAt(-2)).toEqual(skyAt(22));
    expect(skyAt(27)).toEqual(skyAt(3));
    expect(skyAt(0).top).toBe("#01020A");
  });

  it("has no sun before 06:00 or after 19:00, and rises and culminates on its arc", () => {
    expect(sunPosition(5.99)).toBeNull();
    expect(sunPosition(19.01)).toBeNull();
    expect(sunPosition(6)).toEqual({ x: 8, y: 62 });
    expect(sunPosition(12.5)!.x).toBeCloseTo(50, 6);
    expect(sunPosition(12.5)!.y).toBeCloseTo(14, 6);
  });

  it.each([
    [17, 0, 1],
    [18, 0.1, 0.75],
    [4, 1, 0],
  ])("at %f the night weight is %f and the disc shows at %f", (t, night, disc) => {
    expect(skyAt(t).night).toBeCloseTo(night, 6);
    expect(sunOpacity(t, skyAt(t).night)).toBeCloseTo(disc, 6);
  });

  it("shows the stars at about 0.78 at 21:00", () => {
    const night = skyAt(21).night;
    expect(night).toBeCloseTo(0.8133, 3);
    expect(starsOpacity(night)).toBeCloseTo(0.78, 2);
  });
});
