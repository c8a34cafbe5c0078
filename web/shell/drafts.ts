// Text typed into a capture field that is not committed yet. It outlives the field's component, so
// a layout switch (which tears one frame down and builds the other) loses nothing typed.
import { useCallback, useState } from "react";

const drafts = new Map<string, string>();

export type DraftName = "capture-sheet" | "capture-panel" | "quick-capture";

export function readDraft(name: DraftName): string {
  return drafts.get(name) ?? "";
}

export function writeDraft(name: DraftName, text: string): void {
  if (text) drafts.set(name, text);
  else drafts.delete(name);
}

/** Like useState for a draft: starts from the kept text and keeps every change. */
export function useDraft(name: DraftName): [string, (text: string) => void] {
  const [text, setText] = useState(() => readDraft(name));
  const set = useCallback(
    (next: string) => {
      writeDraft(name, next);
      setText(next);
    },
    [name],
  );
  return [text, set];
}
