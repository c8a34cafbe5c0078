// Small rules of the compact screens, kept apart from their drawing.
import { localMonthDay } from "../../core/localDate";
import type { Digest, Fragment } from "../../core/records";

/** "12-07" → "12.07": characters 6 to 10 of a date text, with the dash as a dot. */
function dottedMonthDay(date: string): string {
  return date.slice(5, 10).replace("-", ".");
}

/** Month and day of a timestamp's local day as written on rows: "MM-DD". */
export function rowMonthDay(timestamp: string): string {
  return localMonthDay(timestamp, "-");
}

/** Sub-line of Compact insights: the week of the month and the digest's period, or "每周回顾". */
export function insightsSubline(d: Pick<Digest, "periodStart" | "periodEnd">, now: Date): string {
  if (!d.periodStart || !d.periodEnd) return "每周回顾";
  return `第 ${Math.ceil(now.getDate() / 7)} 周 · ${dottedMonthDay(d.periodStart)} – ${dottedMonthDay(d.periodEnd)}`;
}

/** "最多类别": the largest category (the first on a tie) as "{n} 条 · {name}", or "—". */
export function topCategory(byCategory: Record<string, number>): string {
  let best: [string, number] | null = null;
  for (const [name, count] of Object.entries(byCategory)) if (!best || count > best[1]) best = [name, count];
  return best ? `${best[1]} 条 · ${best[0]}` : "—";
}

const AVATAR_COLOURS = ["var(--color-brand-soft)", "var(--color-amber-soft)", "#E7F6EF", "#FDEEF2", "#F2EFE8"];

/** An entity's avatar colour by its position in the entities collection. */
export function avatarColour(position: number): string {
  return AVATAR_COLOURS[position % AVATAR_COLOURS.length];
}

/** The day's ink: the fixed pale fills stay pale at night, so their letter keeps the dark ink. */
const INK_ON_PALE = "#26241F";

/** The letter colour of an avatar: the theme's ink on the theme's own fills, dark ink on the fixed pale ones. */
export function avatarInk(position: number): string {
  return avatarColour(position).startsWith("#") ? INK_ON_PALE : "var(--color-navy)";
}

export function newestFirst(list: readonly Fragment[]): Fragment[] {
  return [...list].sort((a, b) => (a.capturedAt < b.capturedAt ? 1 : a.capturedAt > b.capturedAt ? -1 : 0));
}

/** A fragment's row text: its title, or the first 14 characters of what was captured. */
export function rowTitle(f: Pick<Fragment, "title" | "content">): string {
  return f.title || Array.from(f.content).slice(0, 14).join("");
}
