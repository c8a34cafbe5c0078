// The insights opt-in shared by the Insights view and the Settings view: the stored flag
// `zorv.insights` and the toggle request.
//
// Views may use: readInsightsOptIn, setInsightsOptIn.

import { toggleInsights } from "./api";
import { readKey, writeKey } from "./env";
import type { Insight } from "./recordTypes";
import { INSIGHTS_KEY } from "./sync";

/** "1" is on; anything else, or nothing stored, is off. */
export function readInsightsOptIn(): boolean {
  return readKey(INSIGHTS_KEY) === "1";
}

/**
 * Stores the choice at once, then tells the service. Yields the insights now valid, or null when
 * the request failed; the stored flag then stays as set until the next pull writes the service's value.
 */
export async function setInsightsOptIn(enabled: boolean): Promise<Insight[] | null> {
  writeKey(INSIGHTS_KEY, enabled ? "1" : "0");
  try {
    const answer = await toggleInsights(enabled);
    return answer?.items ?? [];
  } catch {
    return null;
  }
}
