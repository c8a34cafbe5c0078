// The serif face comes in about a hundred character subsets per weight. A page that declares them
// all pays for every declared subset in each size and weight it draws serif text in, whether the
// subset is ever used or not; so a page declares only the subsets its serif text needs, as that
// text appears: text drawn, field values and placeholders. Each subset is declared for every
// weight at once, so text that turns bold finds its face.
import subsets, { packedIndex } from "virtual:serif-subsets";
import { subsetsOfText, unpackIndex, type SubsetIndex } from "./subsetIndex";

export const SERIF_FAMILY = "Noto Serif SC";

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
    index ??= unpackIndex(packedIndex);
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
