// The colour strip on top of a compact card: a left-to-right gradient that says the hour of capture.

/** Local hour → colour; the strip blends between neighbouring rows. */
export const HOUR_STRIP_STOPS: readonly (readonly [number, string])[] = [
  [0, "#1A2340"],
  [6, "#C9A37A"],
  [9, "#9DC0E2"],
  [15, "#86B6E6"],
  [18, "#E0A878"],
  [20, "#3A3462"],
  [24, "#1A2340"],
];

/** The strip's background for a whole local hour (0–23). */
export function hourStripBackground(hour: number): string {
  let i = HOUR_STRIP_STOPS.findIndex(([lower], k) => k + 1 < HOUR_STRIP_STOPS.length && lower <= hour && hour <= HOUR_STRIP_STOPS[k + 1][0]);
  if (i < 0) i = 0;
  const [lower, from] = HOUR_STRIP_STOPS[i];
  const [upper, to] = HOUR_STRIP_STOPS[i + 1];
  const d = (hour - lower) / (upper - lower);
  return `linear-gradient(90deg, ${from} 0%, ${to} ${Math.round(30 + 40 * d)}%, ${to} 100%)`;
}

/** The strip's background for a capture time (its local hour). */
export function stripBackgroundAt(capturedAt: string): string {
  return hourStripBackground(new Date(capturedAt).getHours());
}
