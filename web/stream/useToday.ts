// The local calendar day the stream groups by. Boards are grouped by day offset from "today", so
// the view must hear when today changes, not only when new fragments arrive.
import { useEffect, useState } from "react";

/** Milliseconds from `now` to the next local midnight. */
export function msToNextLocalDay(now: Date): number {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return next.getTime() - now.getTime();
}

const dayKey = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

/**
 * A moment of the current local day, renewed at local midnight and whenever the page becomes
 * visible on another day (a timer can come late after the machine slept).
 */
export function useToday(): Date {
  const [today, setToday] = useState(() => new Date());
  useEffect(() => {
    const renew = () => {
      const now = new Date();
      if (dayKey(now) !== dayKey(today)) setToday(now);
    };
    // A little past midnight, so the clock has surely turned.
    const timer = setTimeout(() => setToday(new Date()), msToNextLocalDay(today) + 50);
    document.addEventListener("visibilitychange", renew);
    window.addEventListener("focus", renew);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", renew);
      window.removeEventListener("focus", renew);
    };
  }, [today]);
  return today;
}
