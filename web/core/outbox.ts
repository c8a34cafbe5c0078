// The capture Outbox: queue first, show at once, submit one at a time, oldest first. The jobs
// live in their own modules (outboxItem, outboxStore, outboxQueue, outboxMerge, outboxSubmit,
// outboxView); this one is what views import.
//
// Views may use: enqueueCapture (quick inputs, capture sheet, the Main page root's `zorv:capture`
// handler), retryRejected (Stream retry button), localStatus (state label of a placeholder card),
// unsavedOutboxItems (captures the store refused, kept only in this page's memory); for the Outbox
// view: outboxOverview, subscribeOutbox / outboxVersion, drainOutbox, resubmitItem, removeOutboxItem,
// restoreOutboxItem.

import { BridgeEvent } from "./events";
import { removeMainListeners } from "./mainListeners";
import { accepted } from "./outboxMerge";
import { resetOutboxStore } from "./outboxStore";
import { resetSubmission } from "./outboxSubmit";

export * from "./outboxItem";
export * from "./outboxStore";
export * from "./outboxQueue";
export * from "./outboxMerge";
export * from "./outboxSubmit";
export * from "./outboxView";
export { DRAIN_INTERVAL_MS, installMainListeners } from "./mainListeners";

export const CAPTURED_BRIDGE_EVENT = BridgeEvent.captured;

/** Forgets the in-memory Outbox state (tests). */
export function resetOutbox(): void {
  resetOutboxStore();
  accepted.clear();
  resetSubmission();
  removeMainListeners();
}
