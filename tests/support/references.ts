// Screenshots compared with the committed references in tests/references/, pixel by pixel with a
// tolerance for anti-aliasing. A changed look is taken on purpose with one command:
//   ZORV_UPDATE_REFERENCES=1 npx vitest run --config tests/vitest.config.ts <suites>
// which writes the new references for the suites run (review them with git diff before committing).
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { artifactsDir, repoRoot } from "./paths";

export const referencesDir = path.join(repoRoot, "tests/references");
const updating = process.env.ZORV_UPDATE_REFERENCES === "1";

export interface Tolerance {
  /** How far a pixel's colour may move before it counts as different (pixelmatch's threshold, 0–1). */
  threshold?: number;
  /** The share of pixels that may differ. */
  maxDiffRatio?: number;
}

export interface Comparison {
  differing: number;
  total: number;
  /** Why the picture does not match, or null when it does. */
  fault: string | null;
}

/** Pure comparison of two PNG pictures; the diff picture is filled when given. */
export function comparePng(actual: PNG, expected: PNG, { threshold = 0.1, maxDiffRatio = 0.005 }: Tolerance = {}, diff?: PNG): Comparison {
  const total = expected.width * expected.height;
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return { differing: total, total, fault: `size ${actual.width}×${actual.height}, the reference is ${expected.width}×${expected.height}` };
  }
  const differing = pixelmatch(actual.data, expected.data, diff?.data, expected.width, expected.height, { threshold });
  const ratio = differing / total;
  return {
    differing,
    total,
    fault: ratio > maxDiffRatio ? `${differing} of ${total} pixels differ (${(ratio * 100).toFixed(2)} %, at most ${(maxDiffRatio * 100).toFixed(2)} % allowed)` : null,
  };
}

/**
 * Compares `png` with the reference `name`; on a mismatch leaves the picture and a diff in
 * test-artifacts/ and throws saying so. With ZORV_UPDATE_REFERENCES=1 the picture becomes the reference.
 */
export function expectMatchesReference(png: Buffer, name: string, tolerance?: Tolerance): void {
  const file = path.join(referencesDir, `${name}.png`);
  if (updating) {
    mkdirSync(referencesDir, { recursive: true });
    writeFileSync(file, png);
    return;
  }
  if (!existsSync(file)) {
    throw new Error(`no reference ${path.relative(repoRoot, file)}: take it with ZORV_UPDATE_REFERENCES=1 and review it`);
  }
  const actual = PNG.sync.read(png);
  const expected = PNG.sync.read(readFileSync(file));
  const diff = new PNG({ width: expected.width, height: expected.height });
  const { fault } = comparePng(actual, expected, tolerance, diff);
  if (!fault) return;
  mkdirSync(artifactsDir, { recursive: true });
  const seen = path.join(artifactsDir, `${name}.actual.png`);
  writeFileSync(seen, png);
  if (actual.width === expected.width && actual.height === expected.height) writeFileSync(path.join(artifactsDir, `${name}.diff.png`), PNG.sync.write(diff));
  throw new Error(`${name} does not look like its reference: ${fault} (see ${path.relative(repoRoot, seen)})`);
}
