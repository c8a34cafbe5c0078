// Calendar dates as the user reads them: the day in the page's own time zone, never the UTC day
// the timestamp text happens to start with (05:47 in Shanghai is still the day before in UTC).

const pad2 = (n: number) => String(n).padStart(2, "0");

/** "YYYY-MM-DD" of the local day of a moment. */
export function localDateText(moment: Date | string | number): string {
  const d = new Date(moment);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

/** Two-digit month and day of the local day, joined by `sep`: "01.03", "01/03", "01-03". */
export function localMonthDay(moment: Date | string | number, sep: string): string {
  const d = new Date(moment);
  return `${pad2(d.getMonth() + 1)}${sep}${pad2(d.getDate())}`;
}
