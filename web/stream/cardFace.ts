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

const HEADING_LINE = /^#{1,6}\s+(.*)$/;
const LIST_LINE = /^[-·]\s+(.*)$/;
const plainOf = (text: string) => text.replace(/\*+/g, "").trim();

/**
 * The note drawn under a card's heading. A formatted note often opens with the same words the
 * heading shows (its own heading line, then its first item being the first line it was built
 * from); those lines are left out, so the card says its first line once.
 */
export function noteBelowHeading(formatted: string, heading: string): string {
  const lines = formatted.split("\n");
  const dropped = new Set<number>();
  let at = 0;
  while (at < lines.length && lines[at].trim() === "") at++;
  // The words right above the first item: the card's heading, or the note's own heading line.
  let above = plainOf(heading);
  const headingLine = HEADING_LINE.exec(lines[at] ?? "");
  if (headingLine) {
    if (plainOf(headingLine[1]) === plainOf(heading)) dropped.add(at);
    else above = plainOf(headingLine[1]);
    at++;
  }
  const firstItem = LIST_LINE.exec(lines[at] ?? "");
  const more = lines.slice(at + 1).some((l) => l.trim() !== "");
  if (firstItem && above && plainOf(firstItem[1]) === above.replace(/…$/, "") && more) dropped.add(at);
  const kept = lines.filter((_, i) => !dropped.has(i)).join("\n");
  return kept.trim() === "" ? formatted : kept;
}

/** A deep title "A·B" is drawn with its dot dimmed, unless the dot is its first character. */
export function splitTitle(title: string): [string, string] | null {
  const at = title.indexOf("·", 1);
  return at > 0 ? [title.slice(0, at), title.slice(at + 1)] : null;
}
