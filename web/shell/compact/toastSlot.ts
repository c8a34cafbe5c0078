// Where `showToast` hands its line: the Compact toast while it is built, nowhere otherwise. Kept
// apart from the toast's drawing so a caller outside the Compact layout (the share launch in
// main.tsx) does not bring the animation library into the Main page's first chunk.

let shown: ((text: string) => void) | null = null;

export function showToast(text: string): void {
  shown?.(text);
}

/** Makes `show` the slot's receiver; the returned function lets go of it, if it still holds it. */
export function holdToastSlot(show: (text: string) => void): () => void {
  shown = show;
  return () => {
    if (shown === show) shown = null;
  };
}
