import { useRef, useState } from "react";
import { motion } from "motion/react";
import { removeMemo, type Memo } from "../core/records";
import { deleteMemo } from "../core/api";
import { isMemoDue } from "./memoDue";

const COLLAPSE_MS = 220;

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
          <motion.li
            key={memo.id}
            className="zorv-memo-wrap"
            initial={false}
            animate={closing.has(memo.id) ? { height: 0, opacity: 0 } : { height: "auto", opacity: 1 }}
            transition={{ duration: 0.22, ease: [0.4, 0, 0.2, 1] }}
          >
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
          </motion.li>
        );
      })}
    </ul>
  );
}
