// The header's "Cmd K" opens 检索, unless the user chose that very combination as the capture
// hotkey: their own choice wins, and the press goes on to the Capture panel.
import { keyPressMatches, type KeyPress } from "./hotkey";

export function isSearchShortcut(e: KeyPress, captureHotkey: string): boolean {
  if (!(e.metaKey || e.ctrlKey) || e.altKey || e.shiftKey || e.key.toLowerCase() !== "k") return false;
  return !keyPressMatches(e, captureHotkey);
}
