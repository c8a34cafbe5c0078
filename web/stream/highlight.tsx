// The stretch a search matched, marked in a Result card. Always as text: React text nodes for plain
// text, and for the formatter's HTML a walk over its text nodes that splits them with DOM calls.
import { Fragment as Piece } from "react";

export interface Stretch {
  text: string;
  hit: boolean;
}

/** The text cut into pieces, every occurrence of `stretch` a hit. */
export function splitStretch(text: string, stretch: string | undefined): Stretch[] {
  if (!stretch) return [{ text, hit: false }];
  const pieces: Stretch[] = [];
  let from = 0;
  for (let at = text.indexOf(stretch); at >= 0; at = text.indexOf(stretch, from)) {
    if (at > from) pieces.push({ text: text.slice(from, at), hit: false });
    pieces.push({ text: stretch, hit: true });
    from = at + stretch.length;
  }
  if (from < text.length || pieces.length === 0) pieces.push({ text: text.slice(from), hit: false });
  return pieces;
}

export function Highlighted({ text, stretch }: { text: string; stretch?: string }) {
  return (
    <>
      {splitStretch(text, stretch).map((p, i) =>
        p.hit ? (
          <mark key={i} className="zorv-hit">
            {p.text}
          </mark>
        ) : (
          <Piece key={i}>{p.text}</Piece>
        ),
      )}
    </>
  );
}

/** Wraps every occurrence of `stretch` inside the text nodes under `root` in a mark element. */
export function markStretch(root: HTMLElement, stretch: string | undefined): void {
  if (!stretch) return;
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  while (walker.nextNode()) nodes.push(walker.currentNode as Text);
  for (const node of nodes) {
    const pieces = splitStretch(node.data, stretch);
    if (pieces.length === 1 && !pieces[0].hit) continue;
    const parts = pieces.map((p) => {
      if (!p.hit) return doc.createTextNode(p.text);
      const mark = doc.createElement("mark");
      mark.className = "zorv-hit";
      mark.textContent = p.text;
      return mark;
    });
    node.replaceWith(...parts);
  }
}
