// A run of cards on a day board that exists in the page only while it is near the visible part of
// the content area; otherwise a spacer of its last measured (or estimated) height stands in. A
// stream of two thousand cards then scrolls like one of a few dozen.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { Fragment } from "../../core/records";
import { CompactCard } from "./CompactCard";

export const CHUNK_SIZE = 12;
/** Height of a card with its gap before it was ever drawn. */
const ESTIMATED_CARD_PX = 150;
/** How far outside the visible part a chunk is already drawn. */
const DRAW_MARGIN = "1200px 0px";

interface Props {
  fragments: readonly Fragment[];
  /** Measured heights by chunk, kept by the stream across redraws. */
  heights: Map<string, number>;
  /** Drawn at once (the top of the stream), before the first visibility report. */
  eager: boolean;
  version: number;
  onOpenFragment(id: string): void;
}

export function CardChunk({ fragments, heights, eager, version, onOpenFragment }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(eager || typeof IntersectionObserver === "undefined");
  const key = fragments.map((f) => f.id).join(",");

  useEffect(() => {
    const el = box.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => setNear(entries[entries.length - 1].isIntersecting), {
      root: el.closest(".zorv-m-content"),
      rootMargin: DRAW_MARGIN,
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    if (near && box.current) heights.set(key, box.current.offsetHeight);
  });

  if (!near) {
    return <div ref={box} className="zorv-m-chunk" style={{ height: heights.get(key) ?? fragments.length * ESTIMATED_CARD_PX }} />;
  }
  return (
    <div ref={box} className="zorv-m-chunk">
      {fragments.map((f) => (
        <div key={f.id} className="zorv-m-board__item">
          <span className="zorv-m-board__dot" aria-hidden="true" />
          <CompactCard fragment={f} onOpenFragment={onOpenFragment} version={version} />
        </div>
      ))}
    </div>
  );
}

/**
 * Splits a day's cards into chunks of CHUNK_SIZE counted from the oldest, so a new capture on top
 * changes only the first chunk and the others keep their place and measured height.
 */
export function chunksOf<T>(list: readonly T[]): T[][] {
  const out: T[][] = [];
  for (let end = list.length; end > 0; end -= CHUNK_SIZE) out.unshift(list.slice(Math.max(0, end - CHUNK_SIZE), end));
  return out;
}
