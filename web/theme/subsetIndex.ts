// Which serif subsets hold a text's characters. The index is built from the subsets' ranges when
// the bundle is built and shipped packed: built in the page, it cost the page's start 80 ms.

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

// Packed: every number a character of its own, offset past the control characters; the rare
// number too large for one character (a jump across planes) is ESCAPE and two characters.
const BASE = 0x20;
const ONE_CHAR = 0xd7ff - BASE; // below the surrogates
const ESCAPE = 0xd7ff;

function packNumber(n: number): string {
  if (n < ONE_CHAR) return String.fromCharCode(BASE + n);
  return String.fromCharCode(ESCAPE, BASE + (n >> 12), BASE + (n & 0xfff));
}

/**
 * The index as text: each segment's gap after the one before, its length and its subset, then the
 * segments held by more than one subset as JSON. Most segments are single characters right after
 * the one before, so the text stays small and is read back without building anything else.
 */
export function packIndex(index: SubsetIndex): string {
  let text = packNumber(index.from.length);
  let next = 0;
  for (let i = 0; i < index.from.length; i++) {
    text += packNumber(index.from[i] - next) + packNumber(index.to[i] - index.from[i]) + packNumber(index.owner[i]);
    next = index.to[i] + 1;
  }
  return text + JSON.stringify([...index.more]);
}

export function unpackIndex(packed: string): SubsetIndex {
  let at = 0;
  const read = () => {
    const c = packed.charCodeAt(at++);
    if (c !== ESCAPE) return c - BASE;
    const high = packed.charCodeAt(at++) - BASE;
    return (high << 12) | (packed.charCodeAt(at++) - BASE);
  };
  const n = read();
  const index: SubsetIndex = { from: new Uint32Array(n), to: new Uint32Array(n), owner: new Uint16Array(n), more: new Map() };
  let next = 0;
  for (let i = 0; i < n; i++) {
    const from = next + read();
    index.from[i] = from;
    index.to[i] = from + read();
    index.owner[i] = read();
    next = index.to[i] + 1;
  }
  index.more = new Map(JSON.parse(packed.slice(at)) as [number, number[]][]);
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
