// The submission loop: one capture at a time, oldest first; a refusal marks the item and goes on,
// a failure of the network or of the session stops the pass until the next trigger.

import { submitCapture } from "./api";
import { PLACEHOLDER_PREFIX, fragments } from "./collections";
import { getAccountLabel, getToken } from "./credentials";
import { env } from "./env";
import { notifyFragments } from "./notifications";
import { accepted } from "./outboxMerge";
import { belongsTo, type OutboxItem } from "./outboxItem";
import { announceOutboxChange, pendingCount, readOutbox, updateOutboxItem } from "./outboxStore";
import { startPoller } from "./poller";
import type { Fragment } from "./recordTypes";

let draining = false;
let again = false;
/** The clientId of the item whose submission waits for its answer, if any. */
let sending: string | null = null;
/** When that submission started (runtime clock), so a slow one can say so. */
let sendingSince: number | null = null;

/** The item whose submission waits for its answer, and since when (runtime clock). */
export function submission(): { sending: string | null; sendingSince: number | null } {
  return { sending, sendingSince };
}

function setSending(clientId: string | null): void {
  sending = clientId;
  sendingSince = clientId === null ? null : env.now();
  announceOutboxChange();
}

function acceptItem(item: OutboxItem, fragment: Fragment): void {
  updateOutboxItem(item.clientId, () => null);
  accepted.set(item.clientId, fragment);
  const at = fragments.findIndex((f) => f.id === PLACEHOLDER_PREFIX + item.clientId);
  if (at >= 0) fragments[at] = fragment;
  else if (!fragments.some((f) => f.id === fragment.id)) fragments.unshift(fragment);
  if (fragment.state === "processing") startPoller();
  notifyFragments({ kind: "ok" });
}

export async function drainOutbox(): Promise<void> {
  if (draining) {
    again = true;
    return;
  }
  draining = true;
  try {
    for (;;) {
      again = false;
      const label = getAccountLabel();
      const items = readOutbox().filter((i) => belongsTo(i, label) && i.rejected === undefined);
      if (items.length === 0) return;
      if (!getToken()) {
        notifyFragments({ kind: "no-auth", pending: items.length });
        return;
      }
      for (const item of items) {
        setSending(item.clientId);
        let result;
        try {
          result = await submitCapture(item.content, item.clientId, item.capturedAt, item.channel, item.sourceApp);
        } finally {
          setSending(null);
        }
        if (result.ok) {
          acceptItem(item, result.fragment);
          continue;
        }
        updateOutboxItem(item.clientId, (it) => ({
          ...it,
          tries: (it.tries ?? 0) + 1,
          lastError: result.error,
          ...(result.reason === "rejected" ? { rejected: result.error } : {}),
        }));
        if (result.reason === "rejected") {
          notifyFragments({ kind: "ok" });
          continue;
        }
        notifyFragments({ kind: result.reason === "auth" ? "no-auth" : "sync-fail", pending: pendingCount() });
        return;
      }
      if (!again) return;
    }
  } finally {
    draining = false;
  }
}

/** Forgets the loop's state (tests). */
export function resetSubmission(): void {
  draining = false;
  again = false;
  sending = null;
  sendingSince = null;
}
