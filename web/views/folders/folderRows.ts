// Texts of the Folders view's right column.
import type { Fragment, Topic } from "../../core/records";
import { topicDisplayName } from "../../core/records";
import type { FolderSelection, FolderTree } from "./folderTree";
import { unassignedFragments } from "./folderTree";

/** Local month and day as MM.DD. */
export function rowDate(capturedAt: string): string {
  const d = new Date(capturedAt);
  return `${String(d.getMonth() + 1).padStart(2, "0")}.${String(d.getDate()).padStart(2, "0")}`;
}

export function rowTitle(f: Pick<Fragment, "title" | "summary" | "content">): string {
  return f.title || Array.from(f.summary || f.content).slice(0, 14).join("");
}

export interface SelectionView {
  title: string;
  list: Fragment[];
  topic: Topic | null;
  /** Number of topic names of a selected cell that names more than one. */
  settled: number;
}

export function selectionView(
  selection: FolderSelection,
  tree: FolderTree,
  topicList: readonly Topic[],
  list: readonly Fragment[],
): SelectionView | null {
  if (!selection) return null;
  if (selection.kind === "pool") return { title: "未归入池", list: unassignedFragments(list), topic: null, settled: 0 };
  if (selection.kind === "topic") {
    const topic = topicList.find((t) => t.id === selection.id);
    if (!topic) return null;
    return { title: topicDisplayName(topic), list: tree.fragmentsOfTopic(topic, list), topic, settled: 0 };
  }
  const cell = tree.l2ById.get(selection.id);
  if (!cell) return null;
  const names = cell.topicNames ?? [];
  return {
    title: `${tree.l1OfL2(cell)?.displayName ?? ""} · ${cell.displayName}`,
    list: tree.fragmentsOfL2(cell, list),
    topic: null,
    settled: names.length > 1 ? names.length : 0,
  };
}
