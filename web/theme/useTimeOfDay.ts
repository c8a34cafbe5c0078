import { useEffect, useState } from "react";
import { bucketOf, type Bucket } from "./time";

/** The current bucket and time, re-evaluated every 60 s while mounted. */
export function useTimeOfDay(): { bucket: Bucket; now: Date } {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return { bucket: bucketOf(now.getHours()), now };
}
