// Which Day boards the stream draws before its first frame. Every board lays out its whole day and
// measures itself against the window when it mounts, so on a start from a cache of weeks the boards
// far below the window only held back the first board; they mount in the frame after it.

/** Enough cards to fill the window and the drawing margin below it on any screen we support. */
export const FIRST_SCREEN_CARDS = 40;

/** The leading days that together hold at least `cards` fragments (at least one day). */
export function firstScreenDays<T>(days: readonly (readonly [number, readonly T[]])[], cards = FIRST_SCREEN_CARDS): number {
  let held = 0;
  for (let i = 0; i < days.length; i++) {
    held += days[i][1].length;
    if (held >= cards) return i + 1;
  }
  return days.length;
}
