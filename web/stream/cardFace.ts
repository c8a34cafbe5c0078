// What a Fragment card shows besides its text: the heading, the tone and the key phrases of the side column.
import type { Fragment } from "../core/records";

const PLAIN_TONES = new Set(["幽默", "原味", "温和"]);
const BOLD_RUN = /\*\*([^*]+)\*\*/g;
const MAX_KEY_PHRASES = 4;

export interface CardFace {
  entityName: string;
  heading: string;
  tone: string | null;
  keyPhrases: string[];
}

type Named = { id: string; displayName: string };

export function firstEntityName(fragment: Pick<Fragment, "entityRefs">, entities: readonly Named[]): string {
  const first = fragment.entityRefs?.[0];
  if (!first) return "";
  return entities.find((e) => e.id === first)?.displayName ?? "";
}

export function boldPhrases(formatted: string): string[] {
  return Array.from(formatted.matchAll(BOLD_RUN), (m) => m[1].trim());
}

export function cardFace(fragment: Fragment, entities: readonly Named[]): CardFace {
  const entityName = firstEntityName(fragment, entities);
  const heading = fragment.deep?.title || entityName || fragment.title || fragment.category || "";
  const tone = fragment.deep?.style || null;
  const keyPhrases: string[] = [];
  if (fragment.formatted && !(tone && PLAIN_TONES.has(tone))) {
    for (const phrase of boldPhrases(fragment.formatted)) {
      if (!phrase || phrase === entityName || phrase === heading || keyPhrases.includes(phrase)) continue;
      keyPhrases.push(phrase);
      if (keyPhrases.length === MAX_KEY_PHRASES) break;
    }
  }
  return { entityName, heading, tone, keyPhrases };
}

/** A deep title "A·B" is drawn with its dot dimmed, unless the dot is its first character. */
export function splitTitle(title: string): [string, string] | null {
  const at = title.indexOf("·", 1);
  return at > 0 ? [title.slice(0, at), title.slice(at + 1)] : null;
}
