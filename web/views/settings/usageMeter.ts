// The month's usage card: the amount spent against the limit and one bar per task.
import type { Ledger } from "../../core/records";

export interface MeterRow {
  task: string;
  /** Filled part of the track in percent, 0 to 100 (the track clips anything beyond). */
  width: number;
  amount: string;
}

export interface Meter {
  spent: string;
  limit: string;
  rows: MeterRow[];
}

const finite = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);

export const yuan = (n: number) => `¥${finite(n).toFixed(2)}`;

/** Share of the limit in percent, clipped to the track; with no limit any cost fills it. */
export function barWidth(cost: number, limit: number): number {
  const c = Math.max(0, finite(cost));
  const l = finite(limit);
  if (l <= 0) return c > 0 ? 100 : 0;
  return Math.min(100, (c / l) * 100);
}

export function usageMeter(ledger: Pick<Ledger, "byTask" | "limit">): Meter {
  const tasks = Array.isArray(ledger.byTask) ? ledger.byTask : [];
  const spent = tasks.reduce((sum, t) => sum + finite(t.cost), 0);
  return {
    spent: yuan(spent),
    limit: yuan(ledger.limit),
    rows: tasks.map((t) => ({ task: t.task, width: barWidth(t.cost, ledger.limit), amount: yuan(t.cost) })),
  };
}
