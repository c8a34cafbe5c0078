import { useReducedMotion } from "motion/react";

// Easings shared by CSS (--ease-out-soft, --ease-overshoot) and motion transitions.
export const EASE_OUT_SOFT = [0.22, 1, 0.36, 1] as const;
export const EASE_OVERSHOOT = [0.34, 1.4, 0.64, 1] as const;

/**
 * Caps a motion duration (seconds) when the system asks for reduced motion: 0.12 s in the main
 * views, next to nothing inside a `sunny` scope.
 */
export function useReducedMotionCap(scope: "main" | "sunny" = "main"): (seconds: number) => number {
  const reduced = useReducedMotion();
  if (!reduced) return (s) => s;
  return scope === "sunny" ? () => 0.00001 : (s) => Math.min(s, 0.12);
}
