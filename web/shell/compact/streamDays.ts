// Day sections of the compact stream: newest first, one per calendar day, the 14 most recent days.
import type { Fragment } from "../../core/records";
import { dayOffset } from "../../core/text";
import { newestFirst } from "./screenFacts";

export const COMPACT_DAYS = 14;

export function compactDays(list: readonly Fragment[], now: Date = new Date()): { offset: number; fragments: Fragment[] }[] {
  const days = new Map<number, Fragment[]>();
  for (const f of newestFirst(list)) {
    const offset = dayOffset(f.capturedAt, now);
    let day = days.get(offset);
    if (!day) days.set(offset, (day = []));
    day.push(f);
  }
  return [...days]
    .sort((a, b) => a[0] - b[0])
    .slice(0, COMPACT_DAYS)
    .map(([offset, fragments]) => ({ offset, fragments }));
}

const MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"];

/** The stream's sub-line: "DEC 15 · 9:05" (the month, the day of the month, the time). */
export function streamSubline(now: Date): string {
  return `${MONTHS[now.getMonth()]} ${now.getDate()} · ${now.getHours()}:${String(now.getMinutes()).padStart(2, "0")}`;
}
