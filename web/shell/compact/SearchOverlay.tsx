// The drop-down Search overlay: results follow the typed text; a tap opens the fragment.
import { useMemo } from "react";
import { useFragments, useSearchReady } from "../../core/react";
import { noteToPlain, searchFragments } from "../../core/text";
import { EASE_OUT_SOFT, Icon, SlidingSheet, useReducedMotionCap } from "../../theme";
import { rowMonthDay } from "./screenFacts";

export const SEARCH_LIMIT = 20;

interface Props {
  open: boolean;
  /** The text lives with the overlay's owner, so reopening shows it again. */
  text: string;
  onText(text: string): void;
  onClose(): void;
  onOpenFragment(id: string): void;
}

function Results({ text, onPick }: { text: string; onPick(id: string): void }) {
  const list = useFragments();
  const ready = useSearchReady();
  const hits = useMemo(() => (ready ? searchFragments(text, list).slice(0, SEARCH_LIMIT) : []), [ready, text, list]);
  // Until the reading dictionary is there (a moment after the overlay first opens), typed text
  // waits for its results rather than showing hits without the pinyin ones.
  if (!text.trim() || !ready) return <p className="zorv-m-search__idle">全文检索：内容、标签、摘要、来源。</p>;
  if (hits.length === 0) return <p className="zorv-m-search__none">没搜到。换个词试试。</p>;
  return (
    <ul className="zorv-m-search__list" aria-label="检索结果">
      {hits.map((f) => (
        <li key={f.id}>
          <button type="button" className="zorv-m-search__row" onClick={() => onPick(f.id)}>
            <span className="zorv-m-search__text">{Array.from(noteToPlain(f.formatted || f.content)).slice(0, 40).join("")}</span>
            <span className="zorv-m-search__date">{rowMonthDay(f.capturedAt)}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

export function SearchOverlay({ open, text, onText, onClose, onOpenFragment }: Props) {
  const cap = useReducedMotionCap();
  return (
    <SlidingSheet
      open={open}
      onClose={onClose}
      label="检索"
      className="zorv-m-search"
      backdropClassName="zorv-m-backdrop"
      hidden={{ y: "-102%" }}
      shown={{ y: 0 }}
      duration={cap(0.34)}
      ease={EASE_OUT_SOFT}
      sheetKey="panel"
    >
          <div className="zorv-m-sheet__handle zorv-m-sheet__handle--navy" aria-hidden="true" />
          <div className="zorv-m-search__field">
            <Icon name="search" size={16} />
            <input
              autoFocus
              aria-label="检索"
              placeholder="搜碎片、主题、实体…"
              value={text}
              onChange={(e) => onText(e.target.value)}
            />
            {text && (
              <button type="button" className="zorv-m-search__clear" aria-label="清空" onClick={() => onText("")}>
                <Icon name="close" size={14} />
              </button>
            )}
          </div>
          <Results
            text={text}
            onPick={(id) => {
              onClose();
              onOpenFragment(id);
            }}
          />
    </SlidingSheet>
  );
}
