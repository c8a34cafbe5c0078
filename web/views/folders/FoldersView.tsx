// 文件夹: browse places rather than search words. The left column is the Folder tree, the waiting
// topics and the unassigned pool; the right column lists the picked place's fragments.
import { useState } from "react";
import { useCollections } from "../../core/react";
import { folders, fragments, topics } from "../../core/records";
import { relativeTime } from "../../core/text";
import { FolderTree, WaitingTopics } from "./FolderTree";
import { rowDate, rowTitle, selectionView } from "./folderRows";
import { buildFolderTree, toggleSelection, unassignedFragments, type FolderSelection } from "./folderTree";
import "../knowledge.css";
import "./folders.css";

export interface FoldersViewProps {
  onOpenFragment: (id: string) => void;
}

export function FoldersView({ onOpenFragment }: FoldersViewProps) {
  useCollections();
  const [selection, setSelection] = useState<FolderSelection>(null);
  const tree = buildFolderTree(folders, topics);
  const view = selectionView(selection, tree, topics, fragments);
  const poolCount = unassignedFragments(fragments).length;
  const now = new Date();

  return (
    <div className="zorv-folders">
      <aside className="zorv-folders__left">
        <h1 className="zorv-view__title">文件夹</h1>
        <p className="zorv-view__line">
          这是给「只记得个大概、想按印象去翻」准备的通道。你从不需要把东西放进去——记下的内容会自己回到对应的位置，越常翻的抽屉排得越靠前。
        </p>
        <div className="zorv-folders__tree">
          <FolderTree tree={tree} selection={selection} onSelect={setSelection} />
        </div>
        <p className="zorv-folders__placeholder">第 5 个位置，留给将来常用的方向</p>
        <WaitingTopics tree={tree} selection={selection} onSelect={setSelection} />
        <button
          type="button"
          className="zorv-folders__pool"
          aria-pressed={selection?.kind === "pool"}
          onClick={() => setSelection((s) => toggleSelection(s, { kind: "pool" }))}
        >
          未归入池 <span className="zorv-ftree__count">{poolCount}</span>
        </button>
        <p className="zorv-folders__foot">抽屉是固定的四个，小格由系统安放；挂不准的主题先待归，不硬塞。</p>
      </aside>
      <section className="zorv-folders__right">
        {!view ? (
          <div className="zorv-view__empty">
            <p>点开一格抽屉。</p>
            <p>位置是系统给的，东西会自己回来。</p>
          </div>
        ) : (
          <>
            <header className="zorv-folders__head">
              <h2>{view.title}</h2>
              <span>{view.list.length} 条碎片</span>
              {view.topic?.nameUserEdited && <span className="zorv-badge">你改的名</span>}
              {view.settled > 0 && <span>{view.settled} 个主题在此安家</span>}
            </header>
            {view.list.length === 0 ? (
              <p className="zorv-folders__empty">这里暂时是空的。</p>
            ) : (
              <div className="zorv-folders__rows">
                {view.list.map((f) => (
                  <button key={f.id} type="button" className="zorv-folders__row" data-fragment-id={f.id} onClick={() => onOpenFragment(f.id)}>
                    <span className="zorv-folders__date">{rowDate(f.capturedAt)}</span>
                    <span className="zorv-folders__title">{rowTitle(f)}</span>
                    <span className="zorv-folders__ago">{relativeTime(f.capturedAt, now)}</span>
                  </button>
                ))}
              </div>
            )}
            <p className="zorv-folders__foot">点文件名查看记录的原文。</p>
          </>
        )}
      </section>
    </div>
  );
}
