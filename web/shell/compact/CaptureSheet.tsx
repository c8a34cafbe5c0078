// The Capture sheet of the Compact layout: a multi-line field that slides up from the bottom.
// Only "收下" commits; Enter is a line break. Text left uncommitted waits for the next opening,
// even across a switch to the Desktop shell and back.
import { useEffect, useRef, useState } from "react";
import { enqueueCapture } from "../../core/outbox";
import { EASE_OUT_SOFT, SlidingSheet, useReducedMotionCap } from "../../theme";
import { useDraft, writeDraft } from "../drafts";
import { ShareChoice } from "../../pwa/ShareChoice";
import { SHARE_CHANNEL } from "../../pwa/share";

export const SHEET_HAND_OFF_MS = 720;

function SheetBody({ onClose, shared }: { onClose(): void; shared: boolean }) {
  const [text, setText] = useDraft("capture-sheet");
  const [taken, setTaken] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    field.current?.focus({ preventScroll: true });
    return () => clearTimeout(timer.current);
  }, []);

  const commit = () => {
    if (taken || !text.trim()) return;
    enqueueCapture(text, shared ? SHARE_CHANNEL : undefined);
    setTaken(true);
    // The line is in the Outbox now: whatever happens to this sheet, it must not come back as a draft.
    writeDraft("capture-sheet", "");
    timer.current = setTimeout(() => {
      setTaken(false);
      setText("");
      onClose();
    }, SHEET_HAND_OFF_MS);
  };

  return (
    <>
      <div className="zorv-m-sheet__handle" aria-hidden="true" />
      <h2 className="zorv-m-capture__title">扔一条</h2>
      <p className="zorv-m-capture__note">不选分类 · 不打标签 · 收下即退，今晚整理。</p>
      <textarea
        ref={field}
        className="zorv-m-capture__field"
        aria-label="扔一条"
        placeholder="想到什么，随手扔进来…"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <ShareChoice shared={shared} />
      <div className="zorv-m-capture__footer">
        <span className="zorv-m-capture__hint">识别出的主题、实体、备忘，稍后都会问你要不要留</span>
        <button type="button" className="zorv-m-capture__take" onClick={commit}>
          {taken ? "已收下" : "收下"}
        </button>
      </div>
    </>
  );
}

export function CaptureSheet({ open, onClose, shared = false }: { open: boolean; onClose(): void; shared?: boolean }) {
  const cap = useReducedMotionCap();
  return (
    <SlidingSheet
      open={open}
      onClose={onClose}
      label="扔一条"
      className="zorv-m-capture"
      backdropClassName="zorv-m-backdrop zorv-m-backdrop--sheet"
      hidden={{ y: "104%" }}
      shown={{ y: 0 }}
      duration={cap(0.34)}
      ease={EASE_OUT_SOFT}
    >
      <SheetBody onClose={onClose} shared={shared} />
    </SlidingSheet>
  );
}
