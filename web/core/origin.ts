// Who wrote a text the service sent: a model (marked "✦" in the views) or the rule engine, whose
// copies and counts must not be passed off as AI.
//
// Views may use: summaryMark, derivedByModel.
import type { Fragment } from "./recordTypes";

const RULE_ENGINE = /^rule-engine/;

export const isRuleEngine = (modelVersion: unknown) => typeof modelVersion === "string" && RULE_ENGINE.test(modelVersion);

/** The mark after a fragment's summary: "✦ AI" only for a model's words, a plain one for the rule engine's. */
export function summaryMark(f: Pick<Fragment, "aiGenerated" | "modelVersion">): string {
  if (f.aiGenerated === true) return "✦ AI";
  return isRuleEngine(f.modelVersion) ? "规则摘录" : "";
}

/**
 * Whether a derived text (a brief, a digest, insights, an entity's history) was written by a
 * model. Its own flags decide when it carries them; otherwise the service's processed fragments
 * tell what kind of writer it has: a model's words among them, or only the rule engine's. With
 * nothing to go by, the service is taken at its word (the "✦" marks stay).
 */
export function derivedByModel(record: object | null | undefined, list: readonly Fragment[]): boolean {
  const own = (record ?? {}) as { aiGenerated?: unknown; modelVersion?: unknown };
  if (own.aiGenerated === true) return true;
  if (own.aiGenerated === false) return false;
  if (typeof own.modelVersion === "string" && own.modelVersion !== "") return !isRuleEngine(own.modelVersion);
  if (list.some((f) => f.aiGenerated === true)) return true;
  return !list.some((f) => isRuleEngine(f.modelVersion));
}
