// Compact folders: the Folder tree (drawers open at first, cells with their topic chips, waiting
// topics) in the compact surroundings, and a section listing the fragments of what is picked.
import { useState } from "react";
import { folders, fragments, topics, topicDisplayName, type Fragment } from "../../core/records";
import { useCollections } from "../../core/react";
import { FolderTree, WaitingTopics } from "../../views/folders/FolderTree";
import { buildFolderTree, type FolderSelection, type FolderTree as Tree } from "../../views/folders/folderTree";
import { CompactHeader, EmptyNote } from "./CompactHeader";
import { rowMonthDay, rowTitle } from "./screenFacts";

/** The section's title and rows for what is picked, or null when nothing (still) resolves. */
function picked(tree: Tree, selection: FolderSelection): { title: string; list: Fragment[] } | null {
  if (selection?.kind === "cell") {
    const cell = tree.l2ById.get(selection.id);
    if (!cell) return null;
    const drawer = tree.l1OfL2(cell);
    return { title: `${drawer ? `${drawer.displayName} · ` : ""}${cell.displayName} · 文件`, list: tree.fragmentsOfL2(cell, fragments) };
  }
  if (selection?.kind === "topic") {
    const topic = topics.find((t) => t.id === selection.id);
    if (!topic) return null;
    return { title: `${topicDisplayName(topic)} · 文件`, list: tree.fragmentsOfTopic(topic, fragments) };
  }
  return null;
}

export function CompactFolders({ onOpenFragment }: { onOpenFragment(id: string): void }) {
  useCollections();
  const [selection, setSelection] = useState<FolderSelection>(null);
  const tree = buildFolderTree(folders, topics);
  const section = picked(tree, selection);

  return (
    <div className="zorv-m-screen zorv-m-folders">
      <CompactHeader title="文件夹" sub="静区 · 四格大抽屉" />
      {tree.groups.length === 0 && <EmptyNote>记下的内容有了类别，会自己回到对应的位置。</EmptyNote>}
      <div className="zorv-m-drawers">
        <FolderTree tree={tree} selection={selection} onSelect={setSelection} />
        <WaitingTopics tree={tree} selection={selection} onSelect={setSelection} />
      </div>
      {section && (
        <section className="zorv-m-selection" aria-label={section.title}>
          <h2 className="zorv-m-selection__title">{section.title}</h2>
          <div className="zorv-m-files">
            {section.list.length === 0 ? (
              <EmptyNote>空的。</EmptyNote>
            ) : (
              section.list.map((f) => (
                <button key={f.id} type="button" className="zorv-m-file" onClick={() => onOpenFragment(f.id)}>
                  <span className="zorv-m-file__title">{rowTitle(f)}</span>
                  <span className="zorv-m-file__date">{rowMonthDay(f.capturedAt)}</span>
                </button>
              ))
            )}
          </div>
        </section>
      )}
    </div>
  );
}
