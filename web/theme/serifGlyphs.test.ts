import { afterEach, describe, expect, it, vi } from "vitest";
import subsets, { packedIndex } from "virtual:serif-subsets";
import { parseFontFaceRules, subsetModule } from "./serifSubsetsPlugin";
import { declareSerifSubsetsAsNeeded, SERIF_FAMILY } from "./serifGlyphs";
import { indexSubsets, packIndex, parseRanges, subsetsOfText, unpackIndex } from "./subsetIndex";

describe("the subset table", () => {
  it.each([
    ["U+20", [[0x20, 0x20]]],
    ["U+0-ff,U+131", [[0, 0xff], [0x131, 0x131]]],
    ["U+4E00-4E05, U+1f300", [[0x4e00, 0x4e05], [0x1f300, 0x1f300]]],
  ])("reads %s", (text, ranges) => {
    expect(parseRanges(text)).toEqual(ranges);
  });

  // Ranges overlap in the real table too: a character held by two subsets needs both.
  const index = indexSubsets(["U+0-ff,U+4e00", "U+4e00-4e10,U+20ac", "U+9fa5", "U+50-5f"]);
  it.each([
    ["a", [0]],
    ["Z", [0, 3]],
    ["一", [0, 1]],
    ["丁", [1]],
    ["€", [1]],
    ["龥", [2]],
    ["丁一€", [0, 1]],
    ["😀", []],
    ["", []],
  ])("finds the subsets of %j", (text, expected) => {
    const found = new Set<number>();
    subsetsOfText(text, index, found);
    expect([...found].sort()).toEqual(expected);
  });

  it("reads back a packed index as it was built", () => {
    expect(unpackIndex(packIndex(index))).toEqual(index);
    expect(unpackIndex(packIndex(indexSubsets(["U+10ffff", "U+0"])))).toEqual(indexSubsets(["U+10ffff", "U+0"]));
  });

  it("ships the index of the table it ships", () => {
    expect(unpackIndex(packedIndex)).toEqual(indexSubsets(subsets.map(([ranges]) => ranges)));
  });

  it("builds every subset of the stylesheet in every weight, and finds each character in a subset that holds it", () => {
    expect(subsets.length).toBeGreaterThan(50);
    for (const [, files] of subsets) expect(Object.keys(files).sort()).toEqual(["400", "600", "700"]);
    const index = indexSubsets(subsets.map(([ranges]) => ranges));
    for (const ch of "扔给我今天时间流，。《》Mirelle 0-9 鹦鹉饕餮") {
      const found = new Set<number>();
      subsetsOfText(ch, index, found);
      expect(found.size, ch).toBeGreaterThan(0);
      const cp = ch.codePointAt(0)!;
      for (const i of found) expect(parseRanges(subsets[i][0]).some(([from, to]) => from <= cp && cp <= to), ch).toBe(true);
    }
  });

  it("reads the stylesheet's rules and groups a subset's weights", () => {
    const css = `@font-face { font-family: 'X'; font-weight: 400; src: url("a/x-1-400.woff2") format("woff2"); unicode-range: U+20, U+4e00-4e05; }
      @font-face { font-family: 'X'; font-weight: 700; src: url("a/x-1-700.woff2") format("woff2"); unicode-range: U+20,U+4e00-4e05; }
      @font-face { font-family: 'X'; font-weight: 400; src: url("a/x-2-400.woff2") format("woff2"); unicode-range: U+9fa5; }`;
    const rules = parseFontFaceRules(css);
    expect(rules).toEqual([
      { weight: 400, file: "a/x-1-400.woff2", ranges: "U+20,U+4e00-4e05" },
      { weight: 700, file: "a/x-1-700.woff2", ranges: "U+20,U+4e00-4e05" },
      { weight: 400, file: "a/x-2-400.woff2", ranges: "U+9fa5" },
    ]);
    const module = subsetModule(rules);
    expect(module).toContain(`import f0 from "a/x-1-400.woff2?url";`);
    expect(module).toContain(`export const packedIndex = ${JSON.stringify(packIndex(indexSubsets(["U+20,U+4e00-4e05", "U+9fa5"])))};`);
    expect(module).toContain(`["U+20,U+4e00-4e05", { 400: f0, 700: f1 }],`);
    expect(module).toContain(`["U+9fa5", { 400: f2 }],`);
    expect(() => parseFontFaceRules(`@font-face { font-weight: 400; src: url("a.woff2"); }`)).toThrow(/without/);
  });
});

describe("declaring the subsets a page's serif text needs", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.innerHTML = "";
  });

  // The real subsets that hold a text's characters.
  const subsetsFor = (text: string) => {
    const found = new Set<number>();
    subsetsOfText(text, indexSubsets(subsets.map(([ranges]) => ranges)), found);
    return new Set([...found].map((i) => subsets[i][0]));
  };

  function fakeFonts() {
    const added: { family: string; weight: string; unicodeRange: string }[] = [];
    vi.stubGlobal(
      "FontFace",
      class {
        constructor(
          public family: string,
          public source: string,
          public descriptors: { weight: string; unicodeRange: string },
        ) {
          added.push({ family, weight: descriptors.weight, unicodeRange: descriptors.unicodeRange });
        }
      },
    );
    Object.defineProperty(document, "fonts", { configurable: true, value: { add: () => undefined } });
    const declared = () => new Set(added.map((f) => f.unicodeRange));
    return { added, declared };
  }

  const serif = `style="font-family: '${SERIF_FAMILY}', serif"`;

  it("declares, in every weight, the subsets of serif text, serif fields and placeholders, now and as they appear; not those of other text", async () => {
    const fonts = fakeFonts();
    document.body.innerHTML = `<h1 ${serif}>今天</h1><p style="font-family: sans-serif">龥</p><input ${serif} placeholder="扔进来">`;
    declareSerifSubsetsAsNeeded(document);
    expect(fonts.declared()).toEqual(subsetsFor("今天扔进来"));
    expect(fonts.added.filter((f) => f.family === SERIF_FAMILY).length).toBe(fonts.declared().size * 3);

    const late = document.createElement("span");
    late.setAttribute("style", `font-family: '${SERIF_FAMILY}'`);
    late.textContent = "鹦鹉";
    document.body.append(late);
    await new Promise((r) => setTimeout(r));
    expect(fonts.declared()).toEqual(subsetsFor("今天扔进来鹦鹉"));

    const field = document.querySelector("input")!;
    field.value = "饕餮";
    field.dispatchEvent(new Event("input", { bubbles: true }));
    expect(fonts.declared()).toEqual(subsetsFor("今天扔进来鹦鹉饕餮"));

    const count = fonts.added.length;
    late.textContent = "今天鹦鹉";
    await new Promise((r) => setTimeout(r));
    expect(fonts.added.length, "a subset is declared once").toBe(count);
  });

  it("does nothing where the page has no font loading", () => {
    vi.stubGlobal("FontFace", undefined);
    document.body.innerHTML = `<h1 ${serif}>今天</h1>`;
    expect(() => declareSerifSubsetsAsNeeded(document)).not.toThrow();
  });
});
