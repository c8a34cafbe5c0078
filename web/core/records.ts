// What views import to read and edit the records: the types (recordTypes.ts), the nine
// collections (collections.ts), the local edits views are allowed (localEdits.ts) and the change
// notifications (notifications.ts). The core's own modules import those directly.
//
// Views may use: the record types; read the collections (`fragments`, `topics`, `folders`,
// `entities`, `entityHistories`, `digest`, `insights`, `ledger`, `memos`) when they draw;
// `subscribeFragments`; `isPlaceholder`; `topicDisplayName`; the local edits `appendMemo`,
// `removeMemo`, `applyFragmentFields`, `applyDigestAnswer`, `setDigestSubscribed`,
// `removeInsight`. React views should prefer the hooks in react.ts. Event names are in events.ts.

import { emptyCollections } from "./collections";
import { PageEvent } from "./events";
import { resetNotifications } from "./notifications";

export * from "./recordTypes";
export * from "./collections";
export * from "./localEdits";
export * from "./notifications";

export const HYDRATED_EVENT = PageEvent.hydrated;
export const SYNC_STATE_EVENT = PageEvent.syncState;
export const SYNC_NOW_EVENT = PageEvent.syncNow;
export const CAPTURE_EVENT = PageEvent.capture;
/** In-page event (no detail) that opens the Outbox view: the stream's status line, the Settings view's sync row. */
export const OPEN_OUTBOX_EVENT = PageEvent.openOutbox;

/** Restores every collection and the notification state to their initial values (tests, and nothing else). */
export function resetCollections(): void {
  emptyCollections();
  resetNotifications();
}
