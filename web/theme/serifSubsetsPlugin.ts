// Build side of the serif face: turns the face's @font-face rules (one per character subset and
// weight, made from the installed package by fontsCss.ts) into the module `virtual:serif-subsets`,
// a table of each subset's character ranges and its file per weight. Pages register only the subsets their serif text needs
// (serifGlyphs.ts): every rule a page holds costs memory for each size and weight it draws in.
import type { Plugin } from "vite";
import { buildSerifStylesheet } from "./fontsCss";
import { indexSubsets, packIndex } from "./subsetIndex";

const ID = "virtual:serif-subsets";
const RESOLVED = "\0" + ID;

export interface SubsetRule {
  weight: number;
  file: string;
  ranges: string;
}

/** The @font-face rules of a stylesheet that name a file and a character range. */
export function parseFontFaceRules(css: string): SubsetRule[] {
  const rules: SubsetRule[] = [];
  for (const [, body] of css.matchAll(/@font-face\s*\{([^}]*)\}/g)) {
    const weight = /font-weight:\s*(\d+)/.exec(body)?.[1];
    const file = /src:\s*url\("([^"]+)"\)/.exec(body)?.[1];
    const ranges = /unicode-range:\s*([^;]+);/.exec(body)?.[1];
    if (!weight || !file || !ranges) throw new Error(`an @font-face rule without weight, file or range: ${body.trim().slice(0, 80)}`);
    rules.push({ weight: Number(weight), file, ranges: ranges.replace(/\s+/g, "") });
  }
  return rules;
}

/** The module's source: the subsets in the stylesheet's order, each file imported as a URL. */
export function subsetModule(rules: SubsetRule[]): string {
  const bySubset = new Map<string, Map<number, number>>();
  const imports = rules.map((r, i) => {
    let files = bySubset.get(r.ranges);
    if (!files) bySubset.set(r.ranges, (files = new Map()));
    files.set(r.weight, i);
    return `import f${i} from ${JSON.stringify(r.file + "?url")};`;
  });
  const rows = [...bySubset].map(([ranges, files]) => `  [${JSON.stringify(ranges)}, { ${[...files].map(([w, i]) => `${w}: f${i}`).join(", ")} }],`);
  const index = packIndex(indexSubsets([...bySubset.keys()]));
  return `${imports.join("\n")}\nexport default [\n${rows.join("\n")}\n];\nexport const packedIndex = ${JSON.stringify(index)};\n`;
}

/** `packageFrom`: the folder the font package is resolved from (the front end's). */
export function serifSubsets(packageFrom: string): Plugin {
  return {
    name: "serif-subsets",
    resolveId: (id) => (id === ID ? RESOLVED : undefined),
    load(id) {
      if (id !== RESOLVED) return undefined;
      return subsetModule(parseFontFaceRules(buildSerifStylesheet(packageFrom)));
    },
  };
}
