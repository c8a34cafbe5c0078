// The serif face comes in about a hundred character subsets per weight. A page that declares them
// all pays for every declared subset in each size and weight it draws serif text in, whether the
// subset is ever used or not; so a page declares only the subsets its serif text needs, as that
// text appears: text drawn, field values and placeholders. Each subset is declared for every
// weight at once, so text that turns bold finds its face.
import subsets from "virtual:serif-subsets";

export const SERIF_FAMILY = "Noto Serif SC";

/**
 * Disjoint code point segments, sorted, each with the subset that holds it; the few code points
 * two subsets hold name the others in `more` (typed arrays: the index lives as long as the page).
 */
export interface SubsetIndex {
  from: Uint32Array;
  to: Uint32Array;
  owner: Uint16Array;
  more: Map<number, number[]>;
}

/** "U+4e00-4e05,U+20" → [[0x4e00, 0x4e05], [0x20, 0x20]] */
export function parseRanges(ranges: string): [number, number][] {
  return ranges.split(",").map((part) => {
    const [from, to] = part.trim().replace(/^U\+/i, "").split("-");
    return [parseInt(from, 16), parseInt(to ?? from, 16)];
  });
}

/** The segments of the subsets' ranges (given as unicode-range text), where ranges may overlap. */
export function indexSubsets(rangeLists: readonly string[]): SubsetIndex {
  const ranges = rangeLists.flatMap((list, owner) => parseRanges(list).map(([from, to]) => ({ from, to, owner })));
  const cuts = [...new Set(ranges.flatMap((r) => [r.from, r.to + 1]))].sort((a, b) => a - b);
  const owners: number[][] = cuts.map(() => []);
  for (const r of ranges) {
    for (let i = lowerBound(cuts, r.from); cuts[i] <= r.to; i++) owners[i].push(r.owner);
  }
  const kept = cuts.map((_, i) => i).filter((i) => i + 1 < cuts.length && owners[i].length > 0);
  const index: SubsetIndex = {
    from: Uint32Array.from(kept, (i) => cuts[i]),
    to: Uint32Array.from(kept, (i) => cuts[i + 1] - 1),
    owner: Uint16Array.from(kept, (i) => owners[i][0]),
    more: new Map(),
  };
  kept.forEach((i, segment) => {
    if (owners[i].length > 1) index.more.set(segment, owners[i].slice(1));
  });
  return index;
}

function lowerBound(sorted: ArrayLike<number>, value: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sorted[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Adds to `into` the subsets that hold the characters of `text`. */
export function subsetsOfText(text: string, index: SubsetIndex, into: Set<number>): void {
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    const i = lowerBound(index.from, cp + 1) - 1;
    if (i < 0 || cp > index.to[i]) continue;
    into.add(index.owner[i]);
    for (const owner of index.more.get(i) ?? []) into.add(owner);
  }
}

/**
 * Watches the document from now on and declares the subsets its serif text needs. Call before the
 * page's first render, so the first frame's text is seen.
 */
export function declareSerifSubsetsAsNeeded(doc: Document = document): void {
  if (typeof FontFace === "undefined" || !doc.fonts) return;
  const view = doc.defaultView!;
  let index: SubsetIndex | null = null;
  const declared = new Set<number>();

  const declare = (wanted: Set<number>) => {
    for (const i of wanted) {
      if (declared.has(i)) continue;
      declared.add(i);
      const [ranges, files] = subsets[i];
      for (const [weight, url] of Object.entries(files)) {
        doc.fonts.add(new FontFace(SERIF_FAMILY, `url("${url}") format("woff2")`, { weight, style: "normal", display: "swap", unicodeRange: ranges }));
      }
    }
  };

  const collect = (root: Node | null, wanted: Set<number>) => {
    if (!root) return;
    index ??= indexSubsets(subsets.map(([ranges]) => ranges));
    const serif = new Map<Element, boolean>();
    const isSerif = (el: Element | null) => {
      if (!el || el.tagName === "SCRIPT" || el.tagName === "STYLE") return false;
      let known = serif.get(el);
      if (known === undefined) serif.set(el, (known = view.getComputedStyle(el).fontFamily.includes(SERIF_FAMILY)));
      return known;
    };
    const visit = (node: Node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        if (isSerif(node.parentElement)) subsetsOfText((node as Text).data, index!, wanted);
      } else if (node instanceof view.HTMLInputElement || node instanceof view.HTMLTextAreaElement) {
        if (isSerif(node)) subsetsOfText(node.value + node.placeholder, index!, wanted);
      }
    };
    if (root.nodeType !== Node.ELEMENT_NODE) return visit(root);
    const walker = doc.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let node: Node | null = root; node; node = walker.nextNode()) visit(node);
  };

  new MutationObserver((records) => {
    const wanted = new Set<number>();
    for (const r of records) {
      if (r.type === "childList") r.addedNodes.forEach((n) => collect(n, wanted));
      else collect(r.target, wanted);
    }
    declare(wanted);
  }).observe(doc.documentElement, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["class", "placeholder"] });

  // A field's value changes without a mutation: typing, pasting, a value set by script.
  const onField = (e: Event) => {
    const wanted = new Set<number>();
    collect(e.target as Node, wanted);
    declare(wanted);
  };
  doc.addEventListener("input", onField, true);
  doc.addEventListener("focusin", onField, true);

  const wanted = new Set<number>();
  collect(doc.body, wanted);
  declare(wanted);
}
