// The shared Toast: one short line at the bottom of the page for 2600 ms. A new line replaces
// the old one and restarts the time.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import "./toast.css";

export const TOAST_MS = 2600;
export const TOAST_MAX_CHARS = 80;

export function cutForToast(text: string): string {
  return Array.from(text).slice(0, TOAST_MAX_CHARS).join("");
}

type Say = (text: string) => void;
const ToastContext = createContext<Say | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<{ text: string; serial: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const say = useCallback<Say>((text) => {
    clearTimeout(timer.current);
    setShown((prev) => ({ text: cutForToast(text), serial: (prev?.serial ?? 0) + 1 }));
    timer.current = setTimeout(() => setShown(null), TOAST_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);

  return (
    <ToastContext.Provider value={say}>
      {children}
      <div className="zorv-toast-slot" role="status" aria-live="polite">
        {shown && (
          <div key={shown.serial} className="zorv-toast">
            {shown.text}
          </div>
        )}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast(): Say {
  const say = useContext(ToastContext);
  if (!say) throw new Error("useToast needs a ToastProvider above it");
  return say;
}
