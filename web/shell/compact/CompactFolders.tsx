// Compact folders: the Folder tree's drawers (open at first) with their cells and topic chips,
// the waiting topics, and a section listing the fragments of what is picked.
import { useState } from "react";
import { pingFolderUsage } from "../../core/api";
import { folders, fragments, topics, topicDisplayName, type Folder, type Topic } from "../../core/records";
import { useCollections } from "../../core/react";
import { Icon } from "../../theme";
import { buildFolderTree } from "../../views/folders/folderTree";
import { CompactHeader, EmptyNote } from "./CompactHeader";
import { rowMonthDay, rowTitle } from "./screenFacts";

type Picked = { kind: "cell"; cell: Folder } | { kind: "topic"; topic: Topic } | null;

const samePick = (a: Picked, b: Picked) =>
  !!a && !!b && (a.kind === "cell" && b.kind === "cell" ? a.cell.id === b.cell.id : a.kind === "topic" && b.kind === "topic" && a.topic.id === b.topic.id);

function TopicChip({ topic, selected, onTap }: { topic: Topic; selected: boolean; onTap(): void }) {
  return (
    <button type="button" className="zorv-m-chip-topic" aria-pressed={selected} onClick={onTap}>
      {topicDisplayName(topic)}
      <span className="zorv-m-chip-topic__count">{topic.memberCount}</span>
    </button>
  );
}

export function CompactFolders({ onOpenFragment }: { onOpenFragment(id: string): void }) {
  useCollections();
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [picked, setPicked] = useState<Picked>(null);
  const tree = buildFolderTree(folders, topics);

  const pick = (next: Picked) => setPicked((cur) => (samePick(cur, next) ? null : next));
  const toggleDrawer = (drawer: Folder) => {
    setCollapsed((cur) => {
      const next = new Set(cur);
      if (!next.delete(drawer.id)) next.add(drawer.id);
      return next;
    });
    pingFolderUsage(drawer.id, "view");
  };
  const pickCell = (cell: Folder, drawer: Folder) => {
    pick({ kind: "cell", cell });
    pingFolderUsage(cell.id, "view");
    pingFolderUsage(drawer.id, "view");
  };
  const pickTopicIn = (topic: Topic, cell: Folder, drawer: Folder) => {
    pick({ kind: "topic", topic });
    pingFolderUsage(cell.id, "open");
    pingFolderUsage(drawer.id, "open");
  };

  let title = "";
  let list: typeof fragments = [];
  if (picked?.kind === "cell") {
    const drawer = tree.l1OfL2(picked.cell);
    title = `${drawer ? drawer.displayName + " · " : ""}${picked.cell.displayName} · 文件`;
    list = tree.fragmentsOfL2(picked.cell, fragments);
  } else if (picked?.kind === "topic") {
    title = `${topicDisplayName(picked.topic)} · 文件`;
    list = tree.fragmentsOfTopic(picked.topic, fragments);
  }

  return (
    <div className="zorv-m-screen">
      <CompactHeader title="文件夹" sub="静区 · 四格大抽屉" />
      {tree.groups.length === 0 && <EmptyNote>记下的内容有了类别，会自己回到对应的位置。</EmptyNote>}
      <div className="zorv-m-drawers">
        {tree.groups.map(({ l1: drawer, l2s: cells }) => {
          const open = !collapsed.has(drawer.id);
          return (
            <section key={drawer.id} className="zorv-m-rowbox zorv-m-drawer" aria-label={drawer.displayName}>
              <button type="button" className="zorv-m-drawer__head" aria-expanded={open} onClick={() => toggleDrawer(drawer)}>
                <span className="zorv-m-drawer__name">{drawer.displayName}</span>
                <span className="zorv-m-count">{drawer.recursiveCount}</span>
                <Icon name="chevron" size={15} className="zorv-m-drawer__chevron" />
              </button>
              {open && (
                <div className="zorv-m-drawer__cells">
                  {cells.map((cell) => {
                    const cellPicked = picked?.kind === "cell" && picked.cell.id === cell.id;
                    return (
                      <div key={cell.id} className="zorv-m-cell">
                        <button type="button" className="zorv-m-cell__head" aria-pressed={cellPicked} onClick={() => pickCell(cell, drawer)}>
                          <span className="zorv-m-cell__name">{cell.displayName}</span>
                          <span className="zorv-m-cell__count">{cell.recursiveCount}</span>
                        </button>
                        <div className="zorv-m-chips">
                          {tree.topicsOfL2(cell).map((t) => (
                            <TopicChip
                              key={t.id}
                              topic={t}
                              selected={picked?.kind === "topic" && picked.topic.id === t.id}
                              onTap={() => pickTopicIn(t, cell, drawer)}
                            />
                          ))}
                        </div>
                      </div>
                    );
                  })}
                </div>
              )}
            </section>
          );
        })}
        {tree.pending.length > 0 && (
          <section className="zorv-m-waiting" aria-label="待归 · 还没安家的主题">
            <h2 className="zorv-m-waiting__title">待归 · 还没安家的主题</h2>
            <div className="zorv-m-chips">
              {tree.pending.map((t) => (
                <TopicChip
                  key={t.id}
                  topic={t}
                  selected={picked?.kind === "topic" && picked.topic.id === t.id}
                  onTap={() => pick({ kind: "topic", topic: t })}
                />
              ))}
            </div>
          </section>
        )}
      </div>
      {picked && (
        <section className="zorv-m-selection" aria-label={title}>
          <h2 className="zorv-m-selection__title">{title}</h2>
          <div className="zorv-m-files">
            {list.length === 0 ? (
              <EmptyNote>空的。</EmptyNote>
            ) : (
              list.map((f) => (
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
