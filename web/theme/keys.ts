// Keys every view reads the same way: Enter that only confirms an input method's composition,
// and Escape that closes what is open.
import { useEffect, type KeyboardEvent } from "react";

/** Enter that confirms an input-method composition is not a submission. */
export function isComposing(e: KeyboardEvent): boolean {
  return e.nativeEvent.isComposing || e.keyCode === 229;
}

/** Calls `onEscape` on Escape anywhere in the window while the calling component is shown. */
export function useEscape(onEscape: () => void): void {
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") onEscape();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onEscape]);
}
