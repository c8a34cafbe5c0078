// One capture waiting in the Outbox, and the placeholder record the stream shows for it until
// the service has it.

import { PLACEHOLDER_PREFIX } from "./collections";
import { env, randomSuffix } from "./env";
import type { Fragment } from "./recordTypes";

export interface OutboxItem {
  clientId: string;
  content: string;
  capturedAt: string;
  email: string;
  tries: number;
  lastError?: string;
  rejected?: string;
  /** How the line arrived when not typed ("share" from another app); absent means "hotkey". */
  channel?: string;
  /** The application the line was copied in (clipboard captures). */
  sourceApp?: string;
}

export function newClientId(): string {
  return "c" + env.now().toString(36) + randomSuffix();
}

/** Items queued before anyone signed in carry no account and go out with the first one. */
export const belongsTo = (item: OutboxItem, label: string) => item.email === "" || item.email === label;

export function placeholderFor(item: OutboxItem): Fragment {
  return {
    id: PLACEHOLDER_PREFIX + item.clientId,
    clientId: item.clientId,
    content: item.content,
    contentHash: "h-" + item.clientId,
    mediaType: "text",
    capturedAt: item.capturedAt,
    ingestedAt: item.capturedAt,
    channel: item.channel ?? "hotkey",
    ...(item.sourceApp ? { sourceApp: item.sourceApp } : {}),
    isTruncated: false,
    state: "processing",
    tags: [],
    entityRefs: [],
    aiGenerated: false,
    processLocation: "cloud",
  };
}
