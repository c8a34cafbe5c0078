import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { removeMemo, type Memo } from "../core/records";
import { deleteMemo } from "../core/api";
import { isMemoDue } from "./memoDue";

const COLLAPSE_MS = 220;
const COLLAPSE = `${COLLAPSE_MS}ms cubic-bezier(0.4, 0, 0.2, 1)`;

/**
 * One memo's row; once closing, it folds to no height and fades out. Done by the style sheet's
 * transitions so that the stream's first screen loads without the animation library.
 */
function MemoRow({ closing, children }: { closing: boolean; children: ReactNode }) {
  const row = useRef<HTMLLIElement>(null);
  useLayoutEffect(() => {
    const el = row.current;
    if (!closing || !el) return;
    el.style.height = getComputedStyle(el).height;
    void el.offsetHeight; // the height it has now is where the transition starts
    el.style.transition = `height ${COLLAPSE}, opacity ${COLLAPSE}`;
    el.style.height = "0px";
    el.style.opacity = "0";
  }, [closing]);
  return (
    <li ref={row} className="zorv-memo-wrap">
      {children}
    </li>
  );
}

export function MemoList({ memos, reducedMotion }: { memos: readonly Memo[]; reducedMotion: boolean }) {
  const [closing, setClosing] = useState<ReadonlySet<string>>(new Set());
  const closingRef = useRef(new Set<string>());

  const finish = (memo: Memo) => {
    if (closingRef.current.has(memo.id)) return;
    const done = () => {
      closingRef.current.delete(memo.id);
      setClosing(new Set(closingRef.current));
      removeMemo(memo.id);
      void deleteMemo(memo.id);
    };
    if (reducedMotion) return done();
    closingRef.current.add(memo.id);
    setClosing(new Set(closingRef.current));
    setTimeout(done, COLLAPSE_MS);
  };

  if (memos.length === 0) return null;
  const now = new Date();
  return (
    <ul className="zorv-memos" aria-label="备忘">
      {memos.map((memo) => {
        const due = isMemoDue(memo, now);
        return (
          <MemoRow key={memo.id} closing={closing.has(memo.id)}>
            <div className="zorv-memo liquid-glass" data-due={due || undefined}>
              <span className="zorv-memo__dot" aria-hidden="true" />
              {memo.at && <span className="zorv-memo__at">{memo.at}</span>}
              <span className="zorv-memo__what">
                {memo.what}
                {due && <span className="zorv-memo__today">· 今天</span>}
              </span>
              <button type="button" className="zorv-textbutton zorv-textbutton--12" onClick={() => finish(memo)}>
                完成
              </button>
            </div>
          </MemoRow>
        );
      })}
    </ul>
  );
}
