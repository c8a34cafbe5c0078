// Small records for the folder tests.
import type { Folder, Topic } from "../../core/records";

export function folder(over: Partial<Folder> & Pick<Folder, "id">): Folder {
  return { depth: 2, parentId: null, displayName: over.id, usageScore: 0, orderIndex: 0, recursiveCount: 0, ...over };
}

export function topic(over: Partial<Topic> & Pick<Topic, "id" | "name">): Topic {
  return { memberCount: 0, lastActiveAt: "2026-11-01T08:00:00.000Z", namingBasis: [], events: [], ...over };
}
