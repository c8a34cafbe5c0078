// Text and links other apps share with the installed browser version. The share address opens the
// Main page; the shared words become one line, either waiting in the Capture sheet for the user's
// "收下" or, when the user chose so, captured at once with channel "share".
import { readKey, removeKey, writeKey } from "../core/env";
import { SHARE_ACTION } from "./manifest";

export const SHARE_DIRECT_KEY = "mirelle.share.direct";
export const SHARE_PENDING_KEY = "mirelle.share.pending";
export const SHARE_CHANNEL = "share";

export interface SharedData {
  title?: string | null;
  text?: string | null;
  url?: string | null;
}

/**
 * One line of what was shared. Apps fill the three fields differently (some put the link into the
 * text, some repeat the title in it), so nothing is said twice, and a link always keeps its address.
 */
export function sharedLine(data: SharedData): string {
  const title = (data.title ?? "").trim();
  const text = (data.text ?? "").trim();
  const url = (data.url ?? "").trim();
  const parts: string[] = [];
  if (title && !text.includes(title)) parts.push(title);
  if (text) parts.push(text);
  if (url && !text.includes(url)) parts.push(url);
  return parts.join(" ");
}

/** The shared line when the page was opened at the share address, else null. */
export function sharedLineAt(href: string): string | null {
  const url = new URL(href);
  if (url.pathname !== SHARE_ACTION) return null;
  const q = url.searchParams;
  return sharedLine({ title: q.get("title"), text: q.get("text"), url: q.get("url") }) || null;
}

export function shareGoesDirect(): boolean {
  return readKey(SHARE_DIRECT_KEY) === "1";
}

export function setShareGoesDirect(direct: boolean): void {
  if (direct) writeKey(SHARE_DIRECT_KEY, "1");
  else removeKey(SHARE_DIRECT_KEY);
}

// A line waiting for the Capture sheet. It is stored, so a share that arrives before the sheet can
// open (the page still signing in, a reload) is not lost.
type PrefillListener = (line: string) => void;
const prefillListeners = new Set<PrefillListener>();

export function offerPrefill(line: string): void {
  writeKey(SHARE_PENDING_KEY, line);
  const first = [...prefillListeners][0];
  if (first) {
    removeKey(SHARE_PENDING_KEY);
    first(line);
  }
}

/** The Capture sheet's owner listens here; a line already waiting is handed over at once. */
export function onSharedLine(fn: PrefillListener): () => void {
  prefillListeners.add(fn);
  const waiting = readKey(SHARE_PENDING_KEY);
  if (waiting) {
    removeKey(SHARE_PENDING_KEY);
    fn(waiting);
  }
  return () => void prefillListeners.delete(fn);
}
