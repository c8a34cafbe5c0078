// Last measured height of every card drawn during this page's life, by fragment id. Day boards lay
// out with it; a card never measured counts as unmeasured.
const heights = new Map<string, number>();

export const measuredHeight = (id: string): number | undefined => heights.get(id);

/** Records a height; tells whether it changed. */
export function recordHeight(id: string, height: number): boolean {
  if (height <= 0 || heights.get(id) === height) return false;
  heights.set(id, height);
  return true;
}
