import { describe, expect, it } from "vitest";
import { fragment } from "../../core/testkit";
import { buildFolderTree, toggleSelection, unassignedFragments, type FolderSelection } from "./folderTree";
import { folder, topic } from "./testFixtures";

const drawerA = folder({ id: "A", depth: 1, usageScore: 1, orderIndex: 2 });
const drawerB = folder({ id: "B", depth: 1, usageScore: 1, orderIndex: 1 });
const drawerC = folder({ id: "C", depth: 1, usageScore: 5, orderIndex: 3 });
const cellA1 = folder({ id: "a1", parentId: "A", usageScore: 0, orderIndex: 1, topicNames: ["工作", "旧名"] });
const cellA2 = folder({ id: "a2", parentId: "A", usageScore: 2, orderIndex: 2, topicNames: ["工作"] });
const cellB1 = folder({ id: "b1", parentId: "B", topicNames: ["健康"] });
const orphan = folder({ id: "x1", parentId: "gone", topicNames: ["阅读"] });
const folders = [cellA1, drawerA, cellA2, drawerB, cellB1, drawerC, orphan];

const work = topic({ id: "t-work", name: "工作", memberCount: 4 });
const health = topic({ id: "t-health", name: "健康", memberCount: 2 });
const reading = topic({ id: "t-read", name: "阅读", memberCount: 7 });
const mountedB1 = topic({ id: "t-run", name: "跑步", memberCount: 1, mountedFolderId: "b1" });
const mountedA1 = topic({ id: "t-bill", name: "账单", memberCount: 9, mountedFolderId: "a1" });
const mountedNowhere = topic({ id: "t-lost", name: "健康2", memberCount: 3, mountedFolderId: "x1" });

const names = (list: { name: string }[]) => list.map((t) => t.name);

describe("folder tree", () => {
  const tree = buildFolderTree(folders, [work, health, reading, mountedB1, mountedA1, mountedNowhere]);

  it("orders drawers and cells by use, then by the service's order", () => {
    expect(tree.groups.map((g) => g.l1.id)).toEqual(["C", "B", "A"]);
    expect(tree.groups[2].l2s.map((c) => c.id)).toEqual(["a2", "a1"]);
    expect(tree.groups[0].l2s).toEqual([]);
  });

  it.each([
    ["a named topic sits in every cell naming it; a mounted one only in its own", "a1", ["账单", "工作"]],
    ["a cell naming a topic that no longer exists shows nothing for it", "a2", ["工作"]],
    ["mounted topics ignore topicNames", "b1", ["健康", "跑步"]],
  ])("%s", (_, cellId, expected) => {
    expect(names(tree.topicsOfL2(tree.l2ById.get(cellId)!))).toEqual(expected);
  });

  it("keeps topics without a place, or placed only in an orphan cell, waiting, biggest first", () => {
    expect(names(tree.pending)).toEqual(["阅读", "健康2"]);
    expect(tree.groups.flatMap((g) => g.l2s.map((c) => c.id))).not.toContain("x1");
    expect(tree.l1OfL2(orphan)).toBeNull();
    expect(tree.l1OfL2(cellA1)).toBe(drawerA);
  });

  it("breaks member-count ties by name", () => {
    expect(buildFolderTree([], [topic({ id: "1", name: "b", memberCount: 1 }), topic({ id: "2", name: "a", memberCount: 1 })]).pending.map((x) => x.name)).toEqual(["a", "b"]);
  });

  it("with no folders at all every topic waits", () => {
    const t = buildFolderTree([], [work, health]);
    expect(t.groups).toEqual([]);
    expect(names(t.pending)).toEqual(["工作", "健康"]);
  });

  it("finds the fragments of a cell, a topic and the pool, newest first", () => {
    const list = [
      fragment({ id: "old", category: "工作", capturedAt: "2026-10-01T08:00:00.000Z" }),
      fragment({ id: "bill", category: "账单", capturedAt: "2026-10-03T08:00:00.000Z" }),
      fragment({ id: "new", category: "工作", capturedAt: "2026-10-05T08:00:00.000Z" }),
      fragment({ id: "none", category: null, capturedAt: "2026-10-02T08:00:00.000Z" }),
      fragment({ id: "empty", category: "", capturedAt: "2026-10-04T08:00:00.000Z" }),
      fragment({ id: "other", category: "健康", capturedAt: "2026-10-06T08:00:00.000Z" }),
    ];
    const ids = (l: { id: string }[]) => l.map((f) => f.id);
    expect(ids(tree.fragmentsOfL2(cellA1, list))).toEqual(["new", "bill", "old"]);
    expect(ids(tree.fragmentsOfTopic(work, list))).toEqual(["new", "old"]);
    expect(ids(unassignedFragments(list))).toEqual(["empty", "none"]);
    expect(tree.fragmentsOfL2(orphan, list)).toEqual([]);
  });

  it.each<[FolderSelection, FolderSelection, FolderSelection]>([
    [null, { kind: "cell", id: "a1" }, { kind: "cell", id: "a1" }],
    [{ kind: "cell", id: "a1" }, { kind: "cell", id: "a1" }, null],
    [{ kind: "cell", id: "a1" }, { kind: "topic", id: "a1" }, { kind: "topic", id: "a1" }],
    [{ kind: "pool" }, { kind: "pool" }, null],
    [{ kind: "topic", id: "t" }, { kind: "pool" }, { kind: "pool" }],
  ])("picking %j then %j selects %j", (current, picked, expected) => {
    expect(toggleSelection(current, picked)).toEqual(expected);
  });
});
