// 剪贴板感知 on the Main page inside the shell. The shell reads the clipboard only in modes "all"
// and "confirm" and only for copies made in other, unlisted applications; here each copied text
// first passes the sensitive filter (what trips it is dropped on the spot: never kept, sent,
// logged or counted) and the same text copied again is ignored. In "all" the rest becomes a
// capture with channel "clipboard" and the application it came from; in "confirm" the shell
// offers it in a notification first and only 收下 captures it, once. The shell hears the choice
// at start and on every change.

import { emitBridge, hasBridge, listenBridge } from "./bridge";
import { enqueueCapture } from "./outboxQueue";
import { readPreferences, SHELL_PREFERENCES_EVENT, shellPreferences } from "./preferences";
import { isSensitive } from "./sensitive";
import { BridgeEvent } from "./events";

export const CLIPBOARD_TEXT_EVENT = BridgeEvent.clipboardText;
export const OFFER_CLIPBOARD_EVENT = BridgeEvent.offerClipboard;
export const CLIPBOARD_ANSWER_EVENT = BridgeEvent.clipboardAnswer;
const SOURCE_APP_AT_MOST = 200;

// The last text taken, so a second copy of it is no second capture; in memory only.
let lastTaken: string | undefined;
let installed: Array<() => void> | undefined;
// The one text on offer in mode "confirm"; a newer copy replaces it. In memory only.
let offered: { id: string; content: string; sourceApp?: string } | undefined;
let offers = 0;

/** Takes one copied text; yields whether it became a capture (in mode "confirm" it is offered instead). */
export function takeCopiedText(payload: unknown): boolean {
  const mode = readPreferences().clipboard;
  if ((mode !== "all" && mode !== "confirm") || !payload || typeof payload !== "object") return false;
  const { text, sourceApp } = payload as { text?: unknown; sourceApp?: unknown };
  if (typeof text !== "string") return false;
  const content = text.trim();
  if (!content || isSensitive(content) || content === lastTaken) return false;
  lastTaken = content;
  const app = typeof sourceApp === "string" ? sourceApp.slice(0, SOURCE_APP_AT_MOST) : undefined;
  if (mode === "confirm") {
    offered = { id: `${Date.now().toString(36)}-${++offers}`, content, sourceApp: app };
    void emitBridge(OFFER_CLIPBOARD_EVENT, { id: offered.id, text: content });
    return false;
  }
  enqueueCapture(content, "clipboard", app);
  return true;
}

/** The user's answer to an offer; yields whether it became a capture. Answers to older offers, and a second answer, do nothing. */
export function answerOffer(payload: unknown): boolean {
  if (!payload || typeof payload !== "object" || !offered) return false;
  const { id, action } = payload as { id?: unknown; action?: unknown };
  if (id !== offered.id || (action !== "take" && action !== "drop")) return false;
  const offer = offered;
  offered = undefined;
  // Turned off while the offer was up: off means nothing is taken.
  if (action !== "take" || readPreferences().clipboard === "off") return false;
  enqueueCapture(offer.content, "clipboard", offer.sourceApp);
  return true;
}

export function installClipboardCapture(): void {
  if (installed || !hasBridge()) return;
  const offs: Array<() => void> = (installed = []);
  void emitBridge(SHELL_PREFERENCES_EVENT, shellPreferences(readPreferences()));
  void listenBridge<unknown>(CLIPBOARD_TEXT_EVENT, (payload) => void takeCopiedText(payload)).then((off) => offs.push(off));
  void listenBridge<unknown>(CLIPBOARD_ANSWER_EVENT, (payload) => void answerOffer(payload)).then((off) => offs.push(off));
}

/** Tests: forget the last text and stop listening. */
export function resetClipboardCapture(): void {
  lastTaken = undefined;
  offered = undefined;
  for (const off of installed ?? []) off();
  installed = undefined;
}
