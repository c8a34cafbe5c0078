// The picture comparison itself: a changed picture must fail, the same picture pass.
import { describe, expect, it } from "vitest";
import { PNG } from "pngjs";
import { comparePng } from "./references";

/** A 10×10 picture of one colour, with the pixels in `marks` painted another. */
function picture(rgb: [number, number, number], marks: Array<[number, number, [number, number, number]]> = [], size = 10): PNG {
  const png = new PNG({ width: size, height: size });
  for (let i = 0; i < size * size; i++) png.data.set([...rgb, 255], i * 4);
  for (const [x, y, c] of marks) png.data.set([...c, 255], (y * size + x) * 4);
  return png;
}

const PANEL: [number, number, number] = [253, 251, 244];
const SEAL: [number, number, number] = [166, 61, 47];

describe("comparePng", () => {
  it.each<[string, PNG, number, boolean]>([
    ["the same picture", picture(PANEL), 0, true],
    ["a colour moved too little to see", picture([252, 251, 244]), 0, true],
    ["one pixel of another colour, none allowed", picture(PANEL, [[5, 5, SEAL]]), 0, false],
    ["one pixel of another colour within 1 %", picture(PANEL, [[5, 5, SEAL]]), 0.01, true],
    ["the whole picture in another colour", picture(SEAL), 0.5, false],
    ["a picture of another size", picture(PANEL, [], 12), 1, false],
  ])("%s", (_name, actual, maxDiffRatio, matches) => {
    const result = comparePng(actual, picture(PANEL), { maxDiffRatio });
    expect(result.fault === null).toBe(matches);
  });
});
