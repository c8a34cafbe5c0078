// The words of an insight card that are computed: source chips and the comparison window.
import type { Insight } from "../../core/records";

const CHIP_CHARS = 16;

/** "来自「…」" with the first 16 characters of the fragment's content. */
export function chipText(content: string): string {
  const chars = Array.from(content);
  return `来自「${chars.slice(0, CHIP_CHARS).join("")}${chars.length > CHIP_CHARS ? "…" : ""}」`;
}

/** "比较窗口：YYYY-MM – YYYY-MM". */
export function windowText(window: Insight["compareWindow"]): string {
  return `比较窗口：${window.start.slice(0, 7)} – ${window.end.slice(0, 7)}`;
}
