// What the Outbox view works with: the current account's items with their submission state, and
// the user's own changes to them.

import { PLACEHOLDER_PREFIX, fragments } from "./collections";
import { getAccountLabel } from "./credentials";
import { notifyFragments } from "./notifications";
import { belongsTo, type OutboxItem } from "./outboxItem";
import { mergeOutbox } from "./outboxMerge";
import { readOutbox, unsavedOutboxItems, updateOutboxItem, writeOutbox } from "./outboxStore";
import { drainOutbox, submission } from "./outboxSubmit";

export interface OutboxOverview {
  /** The current account's items, oldest first. */
  items: OutboxItem[];
  /** clientIds of the items that live only in this page's memory (store full). */
  unsaved: Set<string>;
  /** The item being submitted right now, if any. */
  sending: string | null;
  /** When the submission of `sending` started (runtime clock), or null. */
  sendingSince: number | null;
  /** How many items belong to other accounts of this device (never shown beyond the count). */
  otherAccounts: number;
}

export function outboxOverview(): OutboxOverview {
  const label = getAccountLabel();
  const all = readOutbox();
  const items = all.filter((i) => belongsTo(i, label));
  const { sending, sendingSince } = submission();
  return {
    items,
    unsaved: new Set(unsavedOutboxItems().map((i) => i.clientId)),
    sending,
    sendingSince,
    otherAccounts: all.length - items.length,
  };
}

/** Takes the refusal mark off one item and starts a submission pass. */
export function resubmitItem(clientId: string): void {
  updateOutboxItem(clientId, (item) => {
    const { rejected: _dropped, ...rest } = item;
    return rest;
  });
  void drainOutbox();
}

/** What `restoreOutboxItem` needs to put a removed item back where it was. */
export interface RemovedItem {
  item: OutboxItem;
  index: number;
}

/**
 * The user's removal of a capture that has not reached the service: the item and its placeholder
 * go. Refused (null) while the item's submission waits for an answer, since the service may be
 * taking it at that very moment.
 */
export function removeOutboxItem(clientId: string): RemovedItem | null {
  if (submission().sending === clientId) return null;
  const list = readOutbox();
  const index = list.findIndex((i) => i.clientId === clientId);
  if (index < 0) return null;
  const [item] = list.splice(index, 1);
  writeOutbox(list);
  const at = fragments.findIndex((f) => f.id === PLACEHOLDER_PREFIX + clientId);
  if (at >= 0) fragments.splice(at, 1);
  notifyFragments({ kind: "ok" });
  return { item, index };
}

/** Undo of a removal: the item returns to its place in the Outbox (same clientId) and is sent again. */
export function restoreOutboxItem({ item, index }: RemovedItem): void {
  const list = readOutbox();
  if (list.some((i) => i.clientId === item.clientId)) return;
  list.splice(Math.min(index, list.length), 0, item);
  writeOutbox(list);
  mergeOutbox();
  notifyFragments({ kind: "ok" });
  void drainOutbox();
}
