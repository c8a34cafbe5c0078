// What every toast of the program does with its line, whatever draws it: one line at a time; a new
// line replaces the one shown and restarts the time; the line leaves by itself after its time.
import { useCallback, useEffect, useRef, useState } from "react";

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface ToastLine {
  text: string;
  action?: ToastAction;
  /** Counts the lines said, so a drawing can tell a new line from the same one. */
  serial: number;
}

/** `ms`: how long a line stays; `actionMs`: how long one with an action stays. */
export function useToastLine(ms: number, actionMs = ms) {
  const [shown, setShown] = useState<ToastLine | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const say = useCallback(
    (text: string, action?: ToastAction) => {
      clearTimeout(timer.current);
      setShown((prev) => ({ text, action, serial: (prev?.serial ?? 0) + 1 }));
      timer.current = setTimeout(() => setShown(null), action ? actionMs : ms);
    },
    [ms, actionMs],
  );
  const dismiss = useCallback(() => {
    clearTimeout(timer.current);
    setShown(null);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);

  return { shown, say, dismiss };
}
