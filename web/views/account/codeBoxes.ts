// The six code boxes' rules: what a keystroke or a paste leaves in the boxes and where focus goes.

export const CODE_BOXES = 6;

export interface BoxesAfter {
  boxes: string[];
  /** Index of the box to focus. */
  focus: number;
}

export const emptyBoxes = () => Array.from({ length: CODE_BOXES }, () => "");

/** Text typed into box `i` (its whole new value). */
export function typeIntoBox(boxes: readonly string[], i: number, typed: string): BoxesAfter {
  const digits = typed.replace(/\D/g, "");
  const next = boxes.slice();
  if (!digits) {
    next[i] = "";
    return { boxes: next, focus: i };
  }
  const fill = digits.slice(0, CODE_BOXES - i);
  for (let k = 0; k < fill.length; k++) next[i + k] = fill[k];
  const focus = digits.length === 1 && i < CODE_BOXES - 1 ? i + 1 : Math.min(i + digits.length, CODE_BOXES - 1);
  return { boxes: next, focus };
}

/** A paste anywhere in the row; null when the text holds no digit (left to the normal handling). */
export function pasteIntoBoxes(text: string): BoxesAfter | null {
  const digits = text.replace(/\D/g, "").slice(0, CODE_BOXES);
  if (!digits) return null;
  const boxes = emptyBoxes();
  for (let k = 0; k < digits.length; k++) boxes[k] = digits[k];
  return { boxes, focus: Math.min(digits.length, CODE_BOXES - 1) };
}
