// The Compact toast: one line above the tab bar. `showToast` reaches it only while the Compact
// layout is built; otherwise the call does nothing.
import { useEffect, useRef, useState } from "react";
import { AnimatePresence, motion } from "motion/react";
import { useReducedMotionCap } from "../../theme";

export const COMPACT_TOAST_MS = 2200;

let shown: ((text: string) => void) | null = null;

export function showToast(text: string): void {
  shown?.(text);
}

export function CompactToast() {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const cap = useReducedMotionCap();

  useEffect(() => {
    const show = (next: string) => {
      clearTimeout(timer.current);
      setText(next);
      timer.current = setTimeout(() => setText(null), COMPACT_TOAST_MS);
    };
    shown = show;
    return () => {
      if (shown === show) shown = null;
      clearTimeout(timer.current);
    };
  }, []);

  return (
    <div className="zorv-m-toast-slot" role="status" aria-live="polite">
      <AnimatePresence>
        {text !== null && (
          <motion.div
            key="toast"
            className="zorv-m-toast"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: cap(0.3) }}
          >
            {text}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
