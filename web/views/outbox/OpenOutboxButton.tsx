// The way into the Outbox view from anywhere: it only raises the in-page event the view listens to.
import { firePageEvent } from "../../core/env";
import { OPEN_OUTBOX_EVENT } from "../../core/records";

export function OpenOutboxButton({ className, label = "查看待发送" }: { className?: string; label?: string }) {
  return (
    <button type="button" className={className} onClick={() => firePageEvent(OPEN_OUTBOX_EVENT)}>
      {label}
    </button>
  );
}
