// The serif face's stylesheet, made at build time from @fontsource/noto-serif-sc: its 400, 600
// and 700 rules in the package's order, each subset's woff2 only. Every web view the program runs
// in reads woff2, and leaving the woff fallbacks out keeps the bundle half the size. Nothing loads
// the result as a stylesheet: serifSubsetsPlugin.ts turns it into the table of subsets.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

export const SERIF_PACKAGE = "@fontsource/noto-serif-sc";
export const SERIF_WEIGHTS = [400, 600, 700] as const;

const HEADER = `/* Noto Serif SC ${SERIF_WEIGHTS.join(", ")} in the character-range subsets of ${SERIF_PACKAGE}, woff2 only. */\n`;

/** One weight's stylesheet of the package, its rules pointing at the package's woff2 files alone. */
export function woff2Rules(css: string): string {
  const withoutNotes = css.replace(/^\/\*.*\*\/\n/gm, "");
  return withoutNotes.replace(
    /src:\s*url\(\.\/files\/([^)]+\.woff2)\)\s*format\('woff2'\)(?:,\s*url\([^)]*\)\s*format\('woff'\))?;/g,
    (_, file: string) => `src: url("${SERIF_PACKAGE}/files/${file}") format("woff2");`,
  );
}

/** The whole stylesheet from the package's stylesheets, given in weight order. */
export function serifStylesheet(weightSheets: readonly string[]): string {
  return HEADER + weightSheets.map((css) => woff2Rules(css).trim()).join("\n\n") + "\n";
}

/** Reads the installed package (from `fromDir`) and makes the stylesheet. */
export function buildSerifStylesheet(fromDir: string): string {
  const require = createRequire(path.join(fromDir, "noop.js"));
  const dir = path.dirname(require.resolve(`${SERIF_PACKAGE}/package.json`));
  return serifStylesheet(SERIF_WEIGHTS.map((w) => readFileSync(path.join(dir, `${w}.css`), "utf8")));
}
