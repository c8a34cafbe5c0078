// Places the cards of one Day board along its time line: 560 px stand for 24 hours, but cards never
// overlap and the empty line between two cards is kept between 16 and 48 px.

export const DAY_SPAN_PX = 560;
export const GAP_MIN_PX = 16;
export const GAP_MAX_PX = 48;
export const UNMEASURED_CARD_PX = 96;
export const BOARD_MIN_PX = 120;
export const BOARD_TAIL_PX = 24;

export interface Placed {
  id: string;
  top: number;
  height: number;
}

export interface DayLayout {
  cards: Placed[];
  height: number;
}

/** Position of a capture on the day's time line from its local clock time; later means smaller. */
export function timePosition(capturedAt: string): number {
  const d = new Date(capturedAt);
  return ((24 - d.getHours() - d.getMinutes() / 60) / 24) * DAY_SPAN_PX;
}

export function newestFirst<T extends { capturedAt: string }>(list: readonly T[]): T[] {
  return [...list].sort((a, b) => (a.capturedAt < b.capturedAt ? 1 : a.capturedAt > b.capturedAt ? -1 : 0));
}

export function layoutDay(
  fragments: readonly { id: string; capturedAt: string }[],
  measuredHeight: (id: string) => number | undefined,
): DayLayout {
  const cards: Placed[] = [];
  let prevT = 0;
  for (const f of newestFirst(fragments)) {
    const height = measuredHeight(f.id) ?? UNMEASURED_CARD_PX;
    const t = timePosition(f.capturedAt);
    const prev = cards[cards.length - 1];
    const top = prev
      ? prev.top + prev.height + Math.min(GAP_MAX_PX, Math.max(GAP_MIN_PX, Math.max(0, t - prevT)))
      : 0;
    cards.push({ id: f.id, top, height });
    prevT = t;
  }
  const last = cards[cards.length - 1];
  return { cards, height: Math.max(BOARD_MIN_PX, last ? last.top + last.height + BOARD_TAIL_PX : 0) };
}
