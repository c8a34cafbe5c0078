// The shared Toast: one short line at the bottom of the page for 2600 ms. A new line replaces
// the old one and restarts the time. A line may carry one action (an undo); it then stays 5000 ms.
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import "./toast.css";

export const TOAST_MS = 2600;
export const TOAST_ACTION_MS = 5000;
export const TOAST_MAX_CHARS = 80;

export function cutForToast(text: string): string {
  return Array.from(text).slice(0, TOAST_MAX_CHARS).join("");
}

export interface ToastAction {
  label: string;
  run: () => void;
}

type Say = (text: string, action?: ToastAction) => void;
const ToastContext = createContext<Say | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<{ text: string; action?: ToastAction; serial: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const say = useCallback<Say>((text, action) => {
    clearTimeout(timer.current);
    setShown((prev) => ({ text: cutForToast(text), action, serial: (prev?.serial ?? 0) + 1 }));
    timer.current = setTimeout(() => setShown(null), action ? TOAST_ACTION_MS : TOAST_MS);
  }, []);
  const act = (action: ToastAction) => {
    clearTimeout(timer.current);
    setShown(null);
    action.run();
  };
  useEffect(() => () => clearTimeout(timer.current), []);

  return (
    <ToastContext.Provider value={say}>
      {children}
      <div className="zorv-toast-slot" role="status" aria-live="polite">
        {shown && (
          <div key={shown.serial} className="zorv-toast">
            {shown.text}
            {shown.action && (
              <button type="button" className="zorv-toast__action" onClick={() => act(shown.action!)}>
                {shown.action.label}
              </button>
            )}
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
