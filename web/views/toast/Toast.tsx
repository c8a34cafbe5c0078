// The shared Toast: one short line at the bottom of the page for 2600 ms. A new line replaces
// the old one and restarts the time. A line may carry one action (an undo); it then stays 5000 ms.
// The line is kept by toastLine.ts, as the Compact layout's toast keeps its own.
import { createContext, useCallback, useContext, type ReactNode } from "react";
import { useToastLine, type ToastAction } from "./toastLine";
import "./toast.css";

export type { ToastAction } from "./toastLine";

export const TOAST_MS = 2600;
export const TOAST_ACTION_MS = 5000;
export const TOAST_MAX_CHARS = 80;

export function cutForToast(text: string): string {
  return Array.from(text).slice(0, TOAST_MAX_CHARS).join("");
}

type Say = (text: string, action?: ToastAction) => void;
const ToastContext = createContext<Say | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const { shown, say: show, dismiss } = useToastLine(TOAST_MS, TOAST_ACTION_MS);
  const say = useCallback<Say>((text, action) => show(cutForToast(text), action), [show]);
  const act = (action: ToastAction) => {
    dismiss();
    action.run();
  };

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
