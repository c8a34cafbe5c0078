// One calendar day: a header and a board whose cards sit along a vertical time line. Only the cards
// near the window are drawn; the others keep their place through the layout rule.
import { memo, useEffect, useLayoutEffect, useReducer, useRef, useState, type ReactNode } from "react";
import type { Fragment } from "../core/records";
import { dayLabel, monthDay } from "../core/text";
import { BoardCard } from "./FragmentCard";
import { layoutDay, type Placed } from "./dayLayout";
import { measuredHeight, recordHeight } from "./cardHeights";
import { enoughInView, visibleBand, watchViewport } from "./viewport";

/** Day offsets whose board has played its entrance; lives as long as the page. */
const enteredOffsets = new Set<number>();

/** Cards within this distance of the window are drawn when the drawn set is renewed… */
const DRAW_MARGIN_PX = 1000;
/** …and it is renewed only once cards within this distance are missing, so scrolling redraws in steps. */
const KEEP_MARGIN_PX = 400;

/** Cards within `margin` of the visible band, as "first:last" indices ("" for none). */
export function drawnRangeOf(cards: readonly Placed[], band: { from: number; to: number }, margin = DRAW_MARGIN_PX): string {
  let first = -1;
  let last = -1;
  for (let i = 0; i < cards.length; i++) {
    const c = cards[i];
    if (c.top + c.height < band.from - margin) continue;
    if (c.top > band.to + margin) break;
    if (first < 0) first = i;
    last = i;
  }
  return first < 0 ? "" : `${first}:${last}`;
}

/** The drawn range after the window moved: kept while it still holds every card near the window. */
export function nextDrawnRange(current: string, cards: readonly Placed[], band: { from: number; to: number }): string {
  const needed = drawnRangeOf(cards, band, KEEP_MARGIN_PX);
  if (needed && current) {
    const [cf, cl] = current.split(":").map(Number);
    const [nf, nl] = needed.split(":").map(Number);
    if (cf <= nf && nl <= cl && cl < cards.length) return current;
  }
  return drawnRangeOf(cards, band);
}

export interface DayBoardProps {
  offset: number;
  /** A moment of the local day the offset counts from. */
  today: Date;
  /** Place among the boards, 0 for the first. */
  position: number;
  fragments: Fragment[];
  /** Placeholder ids that should land when first drawn; a card takes its id out once it has. */
  landingIds: Set<string>;
  reducedMotion: boolean;
  /** The collections' change counter; records change in place, so cards redraw when it moves. */
  version: number;
  onOpenFragment: (id: string) => void;
}

function dateOfOffset(offset: number, today: Date): Date {
  const d = new Date(today);
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() - offset);
  return d;
}

function LandingCard({ id, landingIds, reducedMotion, children }: { id: string; landingIds: Set<string>; reducedMotion: boolean; children: ReactNode }) {
  // Decided once, when the card is first drawn: a later redraw must not cut the animation short,
  // and a card drawn again after scrolling away does not land twice.
  const [mode] = useState(() => (landingIds.has(id) ? (reducedMotion ? "fade" : "land") : null));
  useEffect(() => {
    landingIds.delete(id);
  }, [id, landingIds]);
  return <div className={mode ? `zorv-land zorv-land--${mode}` : undefined}>{children}</div>;
}

// Memoised: a board whose day list, collections version and place are unchanged is not drawn again,
// so an older page appended below the stream draws only its own boards.
export const DayBoard = memo(function DayBoard({ offset, today, position, fragments, landingIds, reducedMotion, version, onOpenFragment }: DayBoardProps) {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [entered, setEntered] = useState(() => enteredOffsets.has(offset));
  // First and last index of the drawn cards, "" for none; changes only when the drawn set does.
  const [drawnRange, setDrawnRange] = useState("");
  const boardRef = useRef<HTMLDivElement>(null);
  const lineRef = useRef<HTMLDivElement>(null);
  const items = useRef(new Map<string, HTMLDivElement>());

  const layout = layoutDay(fragments, measuredHeight);
  const layoutRef = useRef(layout);
  layoutRef.current = layout;
  const checkRef = useRef<() => void>(() => {});

  // Where the window is, relative to this board: decides the drawn cards and the entrance.
  useLayoutEffect(() => {
    const check = () => {
      const line = lineRef.current;
      const board = boardRef.current;
      if (!line || !board) return;
      const h = window.innerHeight;
      const band = visibleBand(line.getBoundingClientRect().top, h);
      setDrawnRange((current) => nextDrawnRange(current, layoutRef.current.cards, band));
      if (!enteredOffsets.has(offset)) {
        const r = board.getBoundingClientRect();
        if (enoughInView(r.top, r.height, h)) {
          enteredOffsets.add(offset);
          setEntered(true);
        }
      } else setEntered(true);
    };
    checkRef.current = check;
    check();
    return watchViewport(check);
  }, [offset]);

  // Measure what was drawn before it is painted, so the layout rule uses real heights.
  useLayoutEffect(() => {
    checkRef.current();
    let changed = false;
    for (const [id, el] of items.current) changed = recordHeight(id, el.offsetHeight) || changed;
    if (changed) redraw();
    const frame = requestAnimationFrame(() => {
      for (const el of items.current.values()) el.dataset.placed = "1";
    });
    return () => cancelAnimationFrame(frame);
  });

  const observer = useRef<ResizeObserver | null>(null);
  useEffect(() => {
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const el = entry.target as HTMLDivElement;
        const id = el.dataset.itemId;
        if (id) changed = recordHeight(id, el.offsetHeight) || changed;
      }
      if (changed) redraw();
    });
    observer.current = ro;
    for (const el of items.current.values()) ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const refs = useRef(new Map<string, (el: HTMLDivElement | null) => void>());
  const refFor = (id: string) => {
    let ref = refs.current.get(id);
    if (!ref) {
      ref = (el) => {
        const old = items.current.get(id);
        if (old) observer.current?.unobserve(old);
        items.current.delete(id);
        if (el) {
          items.current.set(id, el);
          observer.current?.observe(el);
        } else refs.current.delete(id);
      };
      refs.current.set(id, ref);
    }
    return ref;
  };

  const byId = new Map(fragments.map((f) => [f.id, f]));
  const [first, last] = drawnRange ? drawnRange.split(":").map(Number) : [0, -1];
  const drawn = layout.cards.slice(first, last + 1);

  const entrance = entered
    ? { opacity: 1, transform: "none" }
    : { opacity: 0, transform: reducedMotion ? "none" : "translateY(14px)" };
  const transition = reducedMotion
    ? "opacity 0.12s linear"
    : `opacity 0.32s cubic-bezier(0.165, 0.84, 0.44, 1) ${Math.min(position, 4) * 60}ms, transform 0.32s cubic-bezier(0.165, 0.84, 0.44, 1) ${Math.min(position, 4) * 60}ms`;

  const day = dateOfOffset(offset, today);
  return (
    <section className="zorv-day" data-day-offset={offset} style={{ ...entrance, transition }} aria-label={dayLabel(offset)}>
      <header className="zorv-day__header">
        <h2 className="zorv-day__label">{dayLabel(offset)}</h2>
        <span className="zorv-day__date">{monthDay(day)}</span>
      </header>
      <div ref={boardRef} className="zorv-day__board day-board">
        <div ref={lineRef} className="zorv-day__track" style={{ height: layout.height }}>
          <div className="zorv-day__line" />
          {drawn.map((c) => {
            const f = byId.get(c.id)!;
            return (
              <div
                key={c.id}
                className="zorv-day__item"
                data-item-id={c.id}
                style={{ transform: `translateY(${c.top}px)` }}
                ref={refFor(c.id)}
              >
                <span className="zorv-day__dot" aria-hidden="true" />
                <LandingCard id={c.id} landingIds={landingIds} reducedMotion={reducedMotion}>
                  <BoardCard fragment={f} onOpenFragment={onOpenFragment} version={version} />
                </LandingCard>
              </div>
            );
          })}
        </div>
      </div>
    </section>
  );
});
