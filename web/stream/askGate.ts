// Which reminder ask the Stream view lets through: the poller offers asks, the daily allowance decides
// whether a newly offered one may show.
import type { OutboxStatus, ReminderAsk } from "../core/records";

function askOf(status: OutboxStatus): ReminderAsk | null {
  return status.kind === "ok" && status.ask ? status.ask : null;
}

/** The shown ask after a status arrives; `allowAsk` is consulted only for an ask not already shown. */
export function nextShownAsk(status: OutboxStatus, shown: string | null, allowAsk: (fragmentId: string) => boolean): string | null {
  const ask = askOf(status);
  if (!ask || ask.fragmentId === shown) return shown;
  return allowAsk(ask.fragmentId) ? ask.fragmentId : shown;
}

export function visibleAsk(status: OutboxStatus, shown: string | null): ReminderAsk | null {
  const ask = askOf(status);
  return ask && ask.fragmentId === shown ? ask : null;
}
