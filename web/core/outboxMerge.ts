// Reconciliation: after a pull or a hydration, the stream shows every capture exactly once, as
// the service's record once the service has it and as a placeholder until then, and the Outbox
// forgets what the service holds.

import { PLACEHOLDER_PREFIX, fragments, isPlaceholder } from "./collections";
import { getAccountLabel } from "./credentials";
import { notifyFragments } from "./notifications";
import { belongsTo, placeholderFor } from "./outboxItem";
import { readOutbox, writeOutbox } from "./outboxStore";
import type { Fragment } from "./recordTypes";

/** clientId → the service's fragment, for every acceptance during the page's life. */
export const accepted = new Map<string, Fragment>();

export function mergeOutbox(): void {
  let changed = false;
  // Only the service's records prove it holds a capture; a placeholder carries its clientId too.
  const known = new Set<string>();
  for (const f of fragments) if (f.clientId && !isPlaceholder(f.id)) known.add(f.clientId);
  const hasId = (id: string) => fragments.some((f) => f.id === id);

  for (const [clientId, fragment] of [...accepted]) {
    if (known.has(clientId)) accepted.delete(clientId);
    else if (!hasId(fragment.id)) {
      fragments.unshift(fragment);
      changed = true;
    }
  }

  const label = getAccountLabel();
  const outbox = readOutbox();
  const kept = outbox.filter((item) => !(belongsTo(item, label) && known.has(item.clientId)));
  for (const item of outbox) {
    if (!belongsTo(item, label) || known.has(item.clientId)) continue;
    if (!hasId(PLACEHOLDER_PREFIX + item.clientId)) {
      fragments.unshift(placeholderFor(item));
      changed = true;
    }
  }
  if (kept.length !== outbox.length) writeOutbox(kept);

  const queued = new Set(kept.map((item) => PLACEHOLDER_PREFIX + item.clientId));
  for (let i = fragments.length - 1; i >= 0; i--) {
    if (isPlaceholder(fragments[i].id) && !queued.has(fragments[i].id)) {
      fragments.splice(i, 1);
      changed = true;
    }
  }
  if (changed) notifyFragments({ kind: "ok" });
}
