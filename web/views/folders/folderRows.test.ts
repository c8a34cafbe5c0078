import { describe, expect, it } from "vitest";
import { fragment } from "../../core/testkit";
import { rowDate, rowTitle, selectionView } from "./folderRows";
import { buildFolderTree, type FolderSelection } from "./folderTree";
import { folder, topic } from "./testFixtures";

describe("folder rows", () => {
  it.each([
    [{ title: "周会", summary: "s", content: "c" }, "周会"],
    [{ title: null, summary: "一二三四五六七八九十甲乙丙丁戊", content: "c" }, "一二三四五六七八九十甲乙丙丁"],
    [{ title: "", summary: null, content: "买牛奶" }, "买牛奶"],
  ])("title of %j", (f, text) => {
    expect(rowTitle(f)).toBe(text);
  });

  it("dates rows by local month and day", () => {
    expect(rowDate(new Date(2026, 2, 5, 23, 30).toISOString())).toBe("03.05");
  });

  const cell = folder({ id: "c1", parentId: "d1", displayName: "工作", topicNames: ["工作", "旧"] });
  const lone = folder({ id: "c2", parentId: "gone", displayName: "孤", topicNames: ["学习"] });
  const tree = buildFolderTree([folder({ id: "d1", depth: 1, displayName: "事务" }), cell, lone], [
    topic({ id: "t1", name: "工作", displayName: "上班", nameUserEdited: true, memberCount: 1 }),
  ]);
  const list = [fragment({ id: "w", category: "工作" }), fragment({ id: "n", category: null })];

  it.each<[FolderSelection, { title: string; ids: string[]; settled: number; edited: boolean } | null]>([
    [null, null],
    [{ kind: "cell", id: "c1" }, { title: "事务 · 工作", ids: ["w"], settled: 2, edited: false }],
    [{ kind: "cell", id: "c2" }, { title: " · 孤", ids: [], settled: 0, edited: false }],
    [{ kind: "topic", id: "t1" }, { title: "上班", ids: ["w"], settled: 0, edited: true }],
    [{ kind: "pool" }, { title: "未归入池", ids: ["n"], settled: 0, edited: false }],
    [{ kind: "topic", id: "gone" }, null],
  ])("selection %j", (selection, expected) => {
    const v = selectionView(selection, tree, [topic({ id: "t1", name: "工作", displayName: "上班", nameUserEdited: true })], list);
    expect(v && { title: v.title, ids: v.list.map((f) => f.id), settled: v.settled, edited: !!v.topic?.nameUserEdited }).toEqual(expected);
  });
});
