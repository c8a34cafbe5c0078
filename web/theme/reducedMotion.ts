import { useState } from "react";

/** Whether the system asks for reduced motion. */
export function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/**
 * The same preference read once, when the component first draws, as the animation library's own
 * hook does; for views on the Main page's first screen, which load without that library.
 */
export function useReducedMotionAtMount(): boolean {
  const [reduced] = useState(prefersReducedMotion);
  return reduced;
}
