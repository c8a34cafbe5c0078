// The compact stream's delivery line: the same words as the wide stream's, with its way into the
// Outbox view, so a queued line is never out of sight on a narrow window either.
import { useEffect, useState } from "react";
import { lastOutboxStatus, subscribeFragments, type OutboxStatus } from "../../core/records";
import { StatusLine } from "../../stream/StatusLine";

export function CompactStatus() {
  const [status, setStatus] = useState<OutboxStatus>(lastOutboxStatus);
  useEffect(() => subscribeFragments((next) => setStatus(next)), []);
  return (
    <div className="zorv-m-status">
      <StatusLine status={status} />
    </div>
  );
}
