// A sheet that slides over a dimmed backdrop: the backdrop fades, the sheet moves in from where it
// stands while hidden and back there as it goes. A click on the backdrop closes it.
import type { ReactNode } from "react";
import { AnimatePresence, motion } from "motion/react";

/** Where a sheet stands: its offset along x or y and its opacity. */
export type SheetPose = {
  x?: number | string;
  y?: number | string;
  opacity?: number;
};

export interface SlidingSheetProps {
  open: boolean;
  onClose(): void;
  /** The dialog's name. */
  label: string;
  className: string;
  backdropClassName: string;
  hidden: SheetPose;
  shown: SheetPose;
  /** Seconds; the backdrop takes `backdropDuration` when given. */
  duration: number;
  backdropDuration?: number;
  /** A cubic Bézier, as the theme's easings. */
  ease: readonly [number, number, number, number];
  /** A new key draws a new sheet (another fragment's, say) instead of updating the one shown. */
  sheetKey?: string;
  backdropKey?: string;
  as?: "div" | "aside";
  children: ReactNode;
}

export function SlidingSheet(p: SlidingSheetProps) {
  const Sheet = p.as === "aside" ? motion.aside : motion.div;
  return (
    <AnimatePresence>
      {p.open && (
        <motion.div
          key={p.backdropKey ?? "backdrop"}
          className={p.backdropClassName}
          onClick={p.onClose}
          initial={{ opacity: 0 }}
          animate={{ opacity: 1 }}
          exit={{ opacity: 0 }}
          transition={{ duration: p.backdropDuration ?? p.duration }}
        />
      )}
      {p.open && (
        <Sheet
          key={p.sheetKey ?? "sheet"}
          className={p.className}
          role="dialog"
          aria-label={p.label}
          initial={p.hidden}
          animate={p.shown}
          exit={p.hidden}
          transition={{ duration: p.duration, ease: p.ease }}
        >
          {p.children}
        </Sheet>
      )}
    </AnimatePresence>
  );
}
