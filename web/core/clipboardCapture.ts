// 剪贴板感知 on the Main page inside the shell. The shell reads the clipboard only in mode "all"
// and only for copies made in other, unlisted applications; here each copied text first passes
// the sensitive filter (what trips it is dropped on the spot: never kept, sent, logged or
// counted), the same text copied again is ignored, and the rest becomes a capture with channel
// "clipboard" and the application it came from. The shell hears the choice at start and on
// every change.

import { emitBridge, hasBridge, listenBridge } from "./bridge";
import { enqueueCapture } from "./outbox";
import { readPreferences, SHELL_PREFERENCES_EVENT, shellPreferences } from "./preferences";
import { isSensitive } from "./sensitive";

export const CLIPBOARD_TEXT_EVENT = "zorv:clipboard-text";
const SOURCE_APP_AT_MOST = 200;

// The last text taken, so a second copy of it is no second capture; in memory only.
let lastTaken: string | undefined;
let installed: Array<() => void> | undefined;

/** Takes one copied text; yields whether it became a capture. */
export function takeCopiedText(payload: unknown): boolean {
  if (readPreferences().clipboard !== "all" || !payload || typeof payload !== "object") return false;
  const { text, sourceApp } = payload as { text?: unknown; sourceApp?: unknown };
  if (typeof text !== "string") return false;
  const content = text.trim();
  if (!content || isSensitive(content) || content === lastTaken) return false;
  lastTaken = content;
  enqueueCapture(content, "clipboard", typeof sourceApp === "string" ? sourceApp.slice(0, SOURCE_APP_AT_MOST) : undefined);
  return true;
}

export function installClipboardCapture(): void {
  if (installed || !hasBridge()) return;
  const offs: Array<() => void> = (installed = []);
  void emitBridge(SHELL_PREFERENCES_EVENT, shellPreferences(readPreferences()));
  void listenBridge<unknown>(CLIPBOARD_TEXT_EVENT, (payload) => void takeCopiedText(payload)).then((off) => offs.push(off));
}

/** Tests: forget the last text and stop listening. */
export function resetClipboardCapture(): void {
  lastTaken = undefined;
  for (const off of installed ?? []) off();
  installed = undefined;
}
