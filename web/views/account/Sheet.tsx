// A modal sheet over a dimmed backdrop; a click on the backdrop or Escape closes it.
import { useEffect, useId, useState, type ReactNode } from "react";
import { useEscape } from "../../theme/keys";

export function Sheet({ title, onClose, children }: { title: string; onClose(): void; children: ReactNode }) {
  const titleId = useId();
  const [shown, setShown] = useState(false);

  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  useEscape(onClose);

  return (
    <div
      className={`zorv-acc-sheet-backdrop${shown ? " is-shown" : ""}`}
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div className="zorv-acc-sheet" role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <h2 id={titleId} className="zorv-acc-sheet-title">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}

/** "取消" and the confirming button at the foot of a sheet. */
export function SheetActions({ confirm, ready, onConfirm, onCancel }: { confirm: string; ready: boolean; onConfirm(): void; onCancel(): void }) {
  return (
    <div className="zorv-acc-sheet-actions">
      <button type="button" className="zorv-acc-ghost" onClick={onCancel}>
        取消
      </button>
      <button type="button" className="zorv-acc-primary" disabled={!ready} onClick={onConfirm}>
        {confirm}
      </button>
    </div>
  );
}

/** The sheet's error line. */
export function SheetError({ text }: { text: string }) {
  return (
    <div className="zorv-acc-sheet-error" role="alert">
      {text}
    </div>
  );
}
