import { useCallback, useEffect, useState } from "react";

/** A seconds countdown: [seconds left (0 = idle), start]. */
export function useCountdown(): [number, (seconds: number) => void] {
  const [left, setLeft] = useState(0);
  useEffect(() => {
    if (left <= 0) return;
    const t = setTimeout(() => setLeft((n) => n - 1), 1000);
    return () => clearTimeout(t);
  }, [left]);
  const start = useCallback((seconds: number) => setLeft(seconds), []);
  return [left, start];
}

export const resendLabel = (left: number, idle: string) => (left > 0 ? `重发（${left}s）` : idle);
