// The record shapes the client relies on: every non-optional field present with its type.
import { expect } from "vitest";

type Kind = "string" | "number" | "boolean" | "array" | "object" | "timestamp" | "date" | "string?" | "number?" | "object?";
export type Shape = Record<string, Kind | Shape | [Shape]>;

const TIMESTAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const DATE = /^\d{4}-\d{2}-\d{2}/;

export function expectShape(value: unknown, shape: Shape, where = "record"): void {
  expect(value, where).toBeTypeOf("object");
  expect(value, where).not.toBeNull();
  const rec = value as Record<string, unknown>;
  for (const [key, kind] of Object.entries(shape)) {
    const v = rec[key];
    const at = `${where}.${key}`;
    if (Array.isArray(kind)) {
      expect(Array.isArray(v), `${at} is a list`).toBe(true);
      (v as unknown[]).forEach((item, i) => expectShape(item, kind[0], `${at}[${i}]`));
    } else if (typeof kind === "object") {
      expectShape(v, kind, at);
    } else if (kind.endsWith("?")) {
      if (v !== undefined && v !== null) expect(typeof v, at).toBe(kind.slice(0, -1));
    } else if (kind === "array") {
      expect(Array.isArray(v), `${at} is a list`).toBe(true);
    } else if (kind === "timestamp") {
      expect(v, at).toMatch(TIMESTAMP);
    } else if (kind === "date") {
      expect(v, at).toMatch(DATE);
    } else {
      expect(typeof v, at).toBe(kind);
    }
  }
}

export const FRAGMENT: Shape = {
  id: "string", content: "string", contentHash: "string", mediaType: "string", capturedAt: "timestamp",
  ingestedAt: "timestamp", channel: "string", isTruncated: "boolean", state: "string", tags: "array",
  entityRefs: "array", processLocation: "string", aiGenerated: "boolean",
  clientId: "string?", summary: "string?", formatted: "string?", title: "string?", category: "string?",
  mergeGroupId: "string?", modelVersion: "string?",
};
export const TOPIC: Shape = {
  id: "string", name: "string", memberCount: "number", lastActiveAt: "timestamp", namingBasis: "array",
  events: [{ type: "string", at: "timestamp", relatedTopicIds: "array" }],
};
export const BRIEF: Shape = { sentences: [{ text: "string", fragIds: "array" }] };
export const FOLDER: Shape = {
  id: "string", depth: "number", displayName: "string", usageScore: "number", orderIndex: "number", recursiveCount: "number",
};
export const ENTITY: Shape = {
  id: "string", displayName: "string", type: "string", mentionCount: "number", lastMentionAt: "timestamp",
  aliases: "array", pendingMergeCandidates: [{ name: "string", fragCount: "number" }],
};
export const HISTORY: Shape = {
  gaps: [{ start: "date", end: "date", userTotalRecords: "number" }],
  phases: [{ title: "string", start: "date", end: "date", overviewSentences: [{ text: "string", sourceFragIds: "array" }] }],
  generatedAt: "timestamp", modelVersion: "string", nextRefreshWhen: "string",
};
export const DIGEST: Shape = {
  id: "string", periodStart: "date", periodEnd: "date",
  statsSummary: { total: "number", byCategory: "object", freshCount: "number" },
  unsubscribeActionId: "string",
  entries: [{ title: "string", body: "string", sourceFragIds: "array", responseOptions: "array", consumed: "boolean" }],
};
export const INSIGHT: Shape = { id: "string", body: "string", sourceFragIds: "array", compareWindow: { start: "date", end: "date" } };
export const LEDGER: Shape = { period: "string", byTask: [{ task: "string", cost: "number" }], limit: "number", throttled: "boolean", lastBatchLog: "string" };
export const MEMO: Shape = { id: "string", what: "string", fragmentId: "string?", at: "string?" };
export const REMINDER: Shape = { fragmentId: "string", confidence: "string", at: "string?", what: "string?" };
export const ACCOUNT: Shape = {
  userId: "string", createdAt: "timestamp", fragmentCount: "number", hasPassword: "boolean",
  idents: [{ kind: "string", value: "string", masked: "string" }],
};
export const SESSION: Shape = { id: "string", current: "boolean", lastSeenAt: "timestamp" };
