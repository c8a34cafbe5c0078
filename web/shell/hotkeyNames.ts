// The stored accelerator keeps "Cmd" on every platform; where a Linux user reads it, the key is
// the one their keyboard and desktop call Super.
import { displayHotkey } from "./hotkey";

export function isLinuxDesktop(userAgent: string): boolean {
  return /linux/i.test(userAgent) && !/android/i.test(userAgent);
}

/** "Cmd+Shift+Space" reads "Super + Shift + Space" on a Linux desktop, "Cmd + Shift + Space" elsewhere. */
export function hotkeyAsRead(accelerator: string, userAgent: string = navigator.userAgent): string {
  const keys = accelerator.split("+");
  const named = isLinuxDesktop(userAgent) ? keys.map((k) => (k === "Cmd" ? "Super" : k)) : keys;
  return displayHotkey(named.join("+"));
}
