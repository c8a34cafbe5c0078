// The Capture field's decisions, apart from the DOM that asks for them.

export const HINT_IDLE = "回车收下 · 空回车或 Esc 退走";
export const HINT_PASTED = "已粘贴 · 可补充，回车收下";

export interface KeyPress {
  key: string;
  isComposing?: boolean;
  keyCode?: number;
}

/** What a key pressed in the field asks for, given the field's text; null for any other key. */
export type KeyAction = "commit" | "dismiss" | null;

/** A key press that belongs to an input-method composition (candidate choice, cancel). */
export function isComposing(e: KeyPress): boolean {
  return e.isComposing === true || e.keyCode === 229;
}

/** The line a text hands over: what is left once trimmed ("" hands over nothing). */
export function lineOf(text: string): string {
  return text.trim();
}

export function keyAction(e: KeyPress, text: string): KeyAction {
  if (isComposing(e)) return null;
  if (e.key === "Enter") return lineOf(text) ? "commit" : "dismiss";
  if (e.key === "Escape") return "dismiss";
  return null;
}

/** The paste hint shows from a paste until the next edit, and never over a line on its way. */
export function hintFor(pasted: boolean, committed: boolean): string {
  return pasted && !committed ? HINT_PASTED : HINT_IDLE;
}

/** Whether an edit of the field keeps the paste hint: only the edit the paste itself made. */
export function keepsPasteHint(inputType: string | undefined): boolean {
  return inputType === "insertFromPaste";
}
