// One page-wide scroll/resize watcher that Day boards read to decide which cards to draw and when
// to play their entrance. Scroll events do not bubble, so it listens in the capture phase on the
// document and hears every scrolling container.

type Listener = () => void;
const listeners = new Set<Listener>();
let frame = 0;

function schedule() {
  if (frame) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    for (const l of [...listeners]) l();
  });
}

export function watchViewport(listener: Listener): () => void {
  if (listeners.size === 0) {
    document.addEventListener("scroll", schedule, { capture: true, passive: true });
    window.addEventListener("resize", schedule, { passive: true });
  }
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) {
      document.removeEventListener("scroll", schedule, { capture: true });
      window.removeEventListener("resize", schedule);
    }
  };
}

/** The window's visible band in the coordinates of an element whose top edge is at `rectTop`. */
export function visibleBand(rectTop: number, viewportHeight: number): { from: number; to: number } {
  return { from: -rectTop, to: viewportHeight - rectTop };
}

/** At least 15 % of the element (or of the window, for an element taller than it) is in view. */
export function enoughInView(rectTop: number, rectHeight: number, viewportHeight: number): boolean {
  const shown = Math.min(rectTop + rectHeight, viewportHeight) - Math.max(rectTop, 0);
  return shown > 0 && shown >= 0.15 * Math.min(rectHeight, viewportHeight);
}
