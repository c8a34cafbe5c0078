// The Folder tree: drawers (depth 1) with their cells (depth 2), the topics placed in each cell and
// the topics still waiting for a place. Rebuilt from `folders` and `topics` on every redraw.
import type { Folder, Fragment, Topic } from "../../core/records";

export interface FolderGroup {
  l1: Folder;
  l2s: Folder[];
  topicsByL2: Map<string, Topic[]>;
}

export interface FolderTree {
  groups: FolderGroup[];
  /** Topics placed in no cell of any group. */
  pending: Topic[];
  l2ById: Map<string, Folder>;
  l1OfL2(cell: Folder): Folder | null;
  topicsOfL2(cell: Folder): Topic[];
  fragmentsOfL2(cell: Folder, list: readonly Fragment[]): Fragment[];
  fragmentsOfTopic(topic: Topic, list: readonly Fragment[]): Fragment[];
}

const collator = new Intl.Collator();

/** Most used first; equal use keeps the service's order. */
export function byUse(a: Folder, b: Folder): number {
  return b.usageScore - a.usageScore || a.orderIndex - b.orderIndex;
}

export function byMembers(a: Topic, b: Topic): number {
  return b.memberCount - a.memberCount || collator.compare(a.name, b.name);
}

export const newestFirst = (a: Fragment, b: Fragment) =>
  a.capturedAt < b.capturedAt ? 1 : a.capturedAt > b.capturedAt ? -1 : 0;

/** A mounted topic lives in exactly its folder; otherwise every cell naming it holds it. */
export function isPlacedIn(topic: Topic, cell: Folder): boolean {
  if (topic.mountedFolderId) return topic.mountedFolderId === cell.id;
  return (cell.topicNames ?? []).includes(topic.name);
}

/** Fragments whose category is one of the names, newest first. */
export function fragmentsInCategories(names: ReadonlySet<string>, list: readonly Fragment[]): Fragment[] {
  return list.filter((f) => names.has(f.category ?? "")).sort(newestFirst);
}

/** The unassigned pool: fragments without a category, newest first. */
export function unassignedFragments(list: readonly Fragment[]): Fragment[] {
  return list.filter((f) => !f.category).sort(newestFirst);
}

export function buildFolderTree(folders: readonly Folder[], topics: readonly Topic[]): FolderTree {
  const drawers = folders.filter((f) => f.depth === 1).sort(byUse);
  const cells = folders.filter((f) => f.depth === 2);
  const l2ById = new Map(cells.map((c) => [c.id, c] as const));
  const drawerById = new Map(drawers.map((d) => [d.id, d] as const));
  const placed = new Set<string>();
  const topicsOfCell = new Map<string, Topic[]>();

  const groups = drawers.map((l1) => {
    const l2s = cells.filter((c) => c.parentId === l1.id).sort(byUse);
    const topicsByL2 = new Map<string, Topic[]>();
    for (const cell of l2s) {
      const inCell = topics.filter((t) => isPlacedIn(t, cell)).sort(byMembers);
      for (const t of inCell) placed.add(t.name);
      topicsByL2.set(cell.id, inCell);
      topicsOfCell.set(cell.id, inCell);
    }
    return { l1, l2s, topicsByL2 };
  });
  const pending = topics.filter((t) => !placed.has(t.name)).sort(byMembers);

  return {
    groups,
    pending,
    l2ById,
    l1OfL2: (cell) => drawerById.get(cell.parentId ?? "") ?? null,
    topicsOfL2: (cell) => topicsOfCell.get(cell.id) ?? [],
    fragmentsOfL2: (cell, list) => fragmentsInCategories(new Set((topicsOfCell.get(cell.id) ?? []).map((t) => t.name)), list),
    fragmentsOfTopic: (topic, list) => fragmentsInCategories(new Set([topic.name]), list),
  };
}

/** What the Folders view has picked: a cell, a topic, the unassigned pool, or nothing. */
export type FolderSelection = { kind: "cell"; id: string } | { kind: "topic"; id: string } | { kind: "pool" } | null;

export function sameSelection(a: FolderSelection, b: FolderSelection): boolean {
  if (a === null || b === null) return a === b;
  if (a.kind !== b.kind) return false;
  return a.kind === "pool" || a.id === (b as { id: string }).id;
}

/** Picking the selected item again clears the selection. */
export function toggleSelection(current: FolderSelection, picked: FolderSelection): FolderSelection {
  return sameSelection(current, picked) ? null : picked;
}
