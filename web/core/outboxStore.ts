// The Outbox as stored: one JSON list under `zorv.outbox` in web storage.
//
// When the store refuses a write (quota), the list as it should be is kept here and read instead
// of the store, and every later write tries to store it again; a capture is never only a
// placeholder that the next reconciliation would throw away.

import { getAccountLabel } from "./credentials";
import { readKey, writeKey } from "./env";
import { setUnsavedCounter } from "./notifications";
import { belongsTo, type OutboxItem } from "./outboxItem";
import { createSignal } from "./signal";

export const OUTBOX_KEY = "zorv.outbox";

let memoryOutbox: OutboxItem[] | null = null;

// Every change of the Outbox (a write, a submission starting or ending) notifies this.
const outboxChanged = createSignal();

function parseOutbox(text: string | null): OutboxItem[] {
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(
    (v): v is OutboxItem =>
      !!v && typeof v === "object" && typeof v.clientId === "string" && typeof v.content === "string",
  );
}

export function readOutbox(): OutboxItem[] {
  if (memoryOutbox) return memoryOutbox.map((item) => ({ ...item }));
  return parseOutbox(readKey(OUTBOX_KEY));
}

export function outboxVersion(): number {
  return outboxChanged.version();
}

export function subscribeOutbox(listener: () => void): () => void {
  return outboxChanged.subscribe(listener);
}

/** For the parts of the Outbox that change without a write (a submission starting or ending). */
export function announceOutboxChange(): void {
  outboxChanged.notify();
}

/** Yields false when the store refused the list (it is then kept in memory). */
export function writeOutbox(list: OutboxItem[]): boolean {
  const stored = writeKey(OUTBOX_KEY, JSON.stringify(list));
  memoryOutbox = stored ? null : list.map((item) => ({ ...item }));
  outboxChanged.notify();
  return stored;
}

export function updateOutboxItem(clientId: string, change: (item: OutboxItem) => OutboxItem | null): void {
  const next: OutboxItem[] = [];
  for (const item of readOutbox()) {
    if (item.clientId !== clientId) next.push(item);
    else {
      const changed = change(item);
      if (changed) next.push(changed);
    }
  }
  writeOutbox(next);
}

/** The current account's captures that live only in memory because the store refused them. */
export function unsavedOutboxItems(): OutboxItem[] {
  if (!memoryOutbox) return [];
  const stored = new Set(parseOutbox(readKey(OUTBOX_KEY)).map((i) => i.clientId));
  const label = getAccountLabel();
  return memoryOutbox.filter((i) => !stored.has(i.clientId) && belongsTo(i, label));
}

setUnsavedCounter(() => unsavedOutboxItems().length);

/** How many of the current account's items wait to be sent (refused ones do not). */
export function pendingCount(): number {
  const label = getAccountLabel();
  return readOutbox().filter((i) => belongsTo(i, label) && !i.rejected).length;
}

/** Forgets the list kept in memory (tests). */
export function resetOutboxStore(): void {
  memoryOutbox = null;
}
