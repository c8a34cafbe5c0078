import { existsSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { buildSerifStylesheet, SERIF_PACKAGE, woff2Rules } from "./fontsCss";
import { parseFontFaceRules } from "./serifSubsetsPlugin";

const web = path.dirname(new URL(import.meta.url).pathname).replace(/\/theme$/, "");

describe("the serif stylesheet made from the package", () => {
  it.each([
    [
      "woff2 kept, woff and the rule's note dropped",
      "/* noto-serif-sc-[4]-400-normal */\n@font-face {\n  src: url(./files/x-4-400-normal.woff2) format('woff2'), url(./files/x-4-400-normal.woff) format('woff');\n}\n",
      `@font-face {\n  src: url("${SERIF_PACKAGE}/files/x-4-400-normal.woff2") format("woff2");\n}\n`,
    ],
    [
      "a rule with woff2 alone",
      "@font-face {\n  src: url(./files/x-latin-700-normal.woff2) format('woff2');\n}\n",
      `@font-face {\n  src: url("${SERIF_PACKAGE}/files/x-latin-700-normal.woff2") format("woff2");\n}\n`,
    ],
  ])("%s", (_, css, expected) => expect(woff2Rules(css)).toBe(expected));

  it("holds every subset in 400, 600 and 700, in the package's order, each a woff2 file the package has", () => {
    const css = buildSerifStylesheet(web);
    expect(css).not.toMatch(/\.woff\)|format\('woff'\)|\.\/files\//);
    const rules = parseFontFaceRules(css);
    const weights = rules.map((r) => r.weight);
    const perWeight = rules.length / 3;
    expect(perWeight).toBeGreaterThan(50);
    expect(weights).toEqual([400, 600, 700].flatMap((w) => Array<number>(perWeight).fill(w)));
    // Each weight covers the same subsets, in the same order.
    for (let k = 0; k < perWeight; k++) expect([rules[perWeight + k].ranges, rules[2 * perWeight + k].ranges]).toEqual([rules[k].ranges, rules[k].ranges]);
    expect(rules.slice(0, 2).map((r) => path.basename(r.file))).toEqual(["noto-serif-sc-4-400-normal.woff2", "noto-serif-sc-5-400-normal.woff2"]);
    expect(path.basename(rules[rules.length - 1].file)).toBe("noto-serif-sc-latin-700-normal.woff2");
    const require = createRequire(path.join(web, "noop.js"));
    const root = path.dirname(require.resolve(`${SERIF_PACKAGE}/package.json`));
    for (const r of rules) expect(existsSync(path.join(root, r.file.slice(SERIF_PACKAGE.length + 1))), r.file).toBe(true);
  });
});
