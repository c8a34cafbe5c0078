// Mounted once by the Main page root; shows the Outbox view whenever someone asks for it
// (OPEN_OUTBOX_EVENT). The view's code loads the first time it is asked for.
import { lazy, Suspense, useEffect, useState } from "react";
import { onPageEvent } from "../../core/env";
import { OPEN_OUTBOX_EVENT } from "../../core/records";

export const loadOutboxView = () => import("./OutboxView");
const OutboxView = lazy(() => loadOutboxView().then((m) => ({ default: m.OutboxView })));

export function OutboxLayer() {
  const [open, setOpen] = useState(false);
  useEffect(() => onPageEvent(OPEN_OUTBOX_EVENT, () => setOpen(true)), []);
  return open ? (
    <Suspense fallback={null}>
      <OutboxView onClose={() => setOpen(false)} />
    </Suspense>
  ) : null;
}
