// The Compact toast: one line above the tab bar, kept as every toast keeps its line
// (toastLine.ts). `showToast` reaches it only while the Compact layout is built; otherwise the
// call does nothing.
import { useEffect } from "react";
import { AnimatePresence, motion } from "motion/react";
import { useReducedMotionCap } from "../../theme";
import { useToastLine } from "../../views/toast/toastLine";
import { holdToastSlot } from "./toastSlot";

export { showToast } from "./toastSlot";

export const COMPACT_TOAST_MS = 2200;

export function CompactToast() {
  const { shown: line, say } = useToastLine(COMPACT_TOAST_MS);
  const cap = useReducedMotionCap();

  useEffect(() => holdToastSlot((next: string) => say(next)), [say]);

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
