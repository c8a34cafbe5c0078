// Drawers with their cells and the topics placed in each cell; a drawer header opens or closes it,
// a cell or topic selects (or, picked again, clears). Clicks report use to the service, which ranks
// drawers by it. The compact screens reuse this with their own surroundings.
import { useState } from "react";
import { pingFolderUsage } from "../../core/api";
import { topicDisplayName, type Folder, type Topic } from "../../core/records";
import { sameSelection, toggleSelection, type FolderSelection, type FolderTree as Tree } from "./folderTree";
import "./folders.css";

export interface FolderTreeProps {
  tree: Tree;
  selection: FolderSelection;
  onSelect(next: FolderSelection): void;
}

export function FolderTree({ tree, selection, onSelect }: FolderTreeProps) {
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const toggleDrawer = (drawer: Folder) => {
    pingFolderUsage(drawer.id, "view");
    setCollapsed((prev) => {
      const next = new Set(prev);
      if (!next.delete(drawer.id)) next.add(drawer.id);
      return next;
    });
  };
  const pickCell = (cell: Folder, drawer: Folder) => {
    pingFolderUsage(cell.id, "view");
    pingFolderUsage(drawer.id, "view");
    onSelect(toggleSelection(selection, { kind: "cell", id: cell.id }));
  };
  const pickTopic = (topic: Topic, cell: Folder, drawer: Folder) => {
    pingFolderUsage(cell.id, "open");
    pingFolderUsage(drawer.id, "open");
    onSelect(toggleSelection(selection, { kind: "topic", id: topic.id }));
  };

  return (
    <div className="zorv-ftree">
      {tree.groups.map(({ l1, l2s, topicsByL2 }) => {
        const open = !collapsed.has(l1.id);
        return (
          <section key={l1.id} className="zorv-ftree__drawer" data-folder-id={l1.id}>
            <button type="button" className="zorv-ftree__head" aria-expanded={open} onClick={() => toggleDrawer(l1)}>
              <span className="zorv-ftree__tri" data-open={open || undefined} aria-hidden="true">
                ▸
              </span>
              <span className="zorv-ftree__name">{l1.displayName}</span>
              <span className="zorv-ftree__count">{l1.recursiveCount}</span>
            </button>
            {open && (
              <div className="zorv-ftree__cells">
                {l2s.map((cell) => (
                  <div key={cell.id} className="zorv-ftree__cellbox">
                    <button
                      type="button"
                      className="zorv-ftree__cell"
                      data-folder-id={cell.id}
                      aria-pressed={sameSelection(selection, { kind: "cell", id: cell.id })}
                      onClick={() => pickCell(cell, l1)}
                    >
                      <span className="zorv-ftree__name">{cell.displayName}</span>
                      <span className="zorv-ftree__count">{cell.recursiveCount}</span>
                    </button>
                    {(topicsByL2.get(cell.id) ?? []).map((topic) => (
                      <TopicEntry
                        key={topic.id}
                        topic={topic}
                        selected={sameSelection(selection, { kind: "topic", id: topic.id })}
                        onPick={() => pickTopic(topic, cell, l1)}
                      />
                    ))}
                  </div>
                ))}
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}

export function TopicEntry({ topic, selected, onPick }: { topic: Topic; selected: boolean; onPick(): void }) {
  return (
    <button type="button" className="zorv-ftree__topic" data-topic-id={topic.id} aria-pressed={selected} onClick={onPick}>
      <span className="zorv-ftree__name">{topicDisplayName(topic)}</span>
      <span className="zorv-ftree__count">{topic.memberCount}</span>
    </button>
  );
}

/** The topics the service has not placed with confidence; picking one sends no usage ping. */
export function WaitingTopics({ tree, selection, onSelect }: FolderTreeProps) {
  if (tree.pending.length === 0) return null;
  return (
    <div className="zorv-ftree__waiting">
      <p className="zorv-ftree__waiting-title">待归 · 还没安家的主题</p>
      <div className="zorv-ftree__chips">
        {tree.pending.map((topic) => (
          <TopicEntry
            key={topic.id}
            topic={topic}
            selected={sameSelection(selection, { kind: "topic", id: topic.id })}
            onPick={() => onSelect(toggleSelection(selection, { kind: "topic", id: topic.id }))}
          />
        ))}
      </div>
    </div>
  );
}
