// Queueing: a capture is stored first, shown at once as a placeholder, then submitted.

import { PLACEHOLDER_PREFIX, fragments, isPlaceholder } from "./collections";
import { getAccountLabel } from "./credentials";
import { nowIso } from "./env";
import { notifyFragments } from "./notifications";
import { newClientId, placeholderFor, type OutboxItem } from "./outboxItem";
import { readOutbox, writeOutbox } from "./outboxStore";
import { drainOutbox } from "./outboxSubmit";

export function enqueueCapture(text: string, channel?: string, sourceApp?: string): void {
  const content = String(text ?? "").trim();
  if (!content) return;
  const item: OutboxItem = { clientId: newClientId(), content, capturedAt: nowIso(), email: getAccountLabel(), tries: 0 };
  if (channel && channel !== "hotkey") item.channel = channel;
  if (sourceApp) item.sourceApp = sourceApp;
  // A refused write keeps the item in memory; every status then carries the `unsaved` count.
  writeOutbox([...readOutbox(), item]);
  fragments.unshift(placeholderFor(item));
  notifyFragments({ kind: "ok" });
  void drainOutbox();
}

export function localStatus(fragmentId: string): "rejected" | "waiting" | null {
  if (!isPlaceholder(fragmentId)) return null;
  const item = readOutbox().find((i) => PLACEHOLDER_PREFIX + i.clientId === fragmentId);
  return item?.rejected !== undefined ? "rejected" : "waiting";
}

/** Takes the refusal mark off every item and starts a submission pass. */
export function retryRejected(): void {
  const list = readOutbox().map((item) => {
    const { rejected: _dropped, ...rest } = item;
    return rest;
  });
  writeOutbox(list);
  void drainOutbox();
}
