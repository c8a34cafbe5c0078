// The Compact toast: one line above the tab bar, kept as every toast keeps its line
// (toastLine.ts). `showToast` reaches it only while the Compact layout is built; otherwise the
// call does nothing.
import { useEffect } from "react";
import { AnimatePresence, motion } from "motion/react";
import { useReducedMotionCap } from "../../theme";
import { useToastLine } from "../../views/toast/toastLine";

export const COMPACT_TOAST_MS = 2200;

let shown: ((text: string) => void) | null = null;

export function showToast(text: string): void {
  shown?.(text);
}

export function CompactToast() {
  const { shown: line, say } = useToastLine(COMPACT_TOAST_MS);
  const cap = useReducedMotionCap();

  useEffect(() => {
    const show = (next: string) => say(next);
    shown = show;
    return () => {
      if (shown === show) shown = null;
    };
  }, [say]);

  return (
    <div className="zorv-m-toast-slot" role="status" aria-live="polite">
      <AnimatePresence>
        {line !== null && (
          <motion.div
            key="toast"
            className="zorv-m-toast"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: cap(0.3) }}
          >
            {line.text}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
