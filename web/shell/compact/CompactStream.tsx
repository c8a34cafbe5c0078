// The compact stream: the header over the Sky, the first two memos, and up to 14 day sections.
import { useMemo, useRef } from "react";
import { deleteMemo } from "../../core/api";
import { firePageEvent } from "../../core/env";
import { memos, removeMemo, type Memo } from "../../core/records";
import { useCollections, useFragments } from "../../core/react";
import { dayLabel, monthDay } from "../../core/text";
import { Icon, useTimeOfDay } from "../../theme";
import { CardChunk, chunksOf } from "./CardChunk";
import { CompactHeader } from "./CompactHeader";
import { CompactStatus } from "./CompactStatus";
import { compactDays, streamSubline } from "./streamDays";

/** Raised by the stream's search button; the Compact layout opens its Search overlay. */
export const SEARCH_EVENT = "m:search";

function MemoRow({ memo }: { memo: Memo }) {
  const done = () => {
    removeMemo(memo.id);
    void deleteMemo(memo.id);
  };
  return (
    <li className="zorv-m-memo">
      <span className="zorv-m-memo__bar" aria-hidden="true" />
      <span className="zorv-m-memo__text">
        <span className="zorv-m-memo__what">{memo.what}</span>
        <span className="zorv-m-memo__from">挂着 · {memo.fragmentId ? "来自碎片" : "待跟进"}</span>
      </span>
      <button type="button" className="zorv-m-memo__done" onClick={done}>
        <Icon name="check" size={13} />
        完成
      </button>
    </li>
  );
}

export function CompactStream({ onOpenFragment }: { onOpenFragment(id: string): void }) {
  const list = useFragments();
  const version = useCollections();
  const { now } = useTimeOfDay();
  // Rebuilt on every change, so a placeholder gives way to the service's record at once.
  const days = useMemo(() => compactDays(list), [list]);
  const heights = useRef(new Map<string, number>()).current;

  return (
    <div className="zorv-m-stream">
      <CompactHeader
        title="时间流"
        sub={streamSubline(now)}
        onSky
        control={
          <button type="button" className="zorv-m-search-button" onClick={() => firePageEvent(SEARCH_EVENT)}>
            <Icon name="search" size={13} />
            检索
          </button>
        }
      />
      <CompactStatus />
      {memos.length > 0 && (
        <ul className="zorv-m-memos" aria-label="备忘">
          {memos.slice(0, 2).map((m) => (
            <MemoRow key={m.id} memo={m} />
          ))}
        </ul>
      )}
      {list.length === 0 && (
        <p className="zorv-m-stream__empty">
          还什么都没扔。
          <br />
          点右下角「扔一条」，想起什么记什么。
        </p>
      )}
      {days.map(({ offset, fragments }, day) => (
        <section key={offset} className="zorv-m-day" aria-label={dayLabel(offset)} data-count={fragments.length}>
          <header className="zorv-m-day__head">
            <span className="zorv-m-day__label">{dayLabel(offset)}</span>
            <span className="zorv-m-day__date">{monthDay(new Date(now.getFullYear(), now.getMonth(), now.getDate() - offset))}</span>
          </header>
          <div className="zorv-m-board">
            <span className="zorv-m-board__rail" aria-hidden="true" />
            {chunksOf(fragments).map((chunk, i) => (
              <CardChunk
                key={chunk[chunk.length - 1].id}
                fragments={chunk}
                heights={heights}
                eager={day === 0 && i < 2}
                version={version}
                onOpenFragment={onOpenFragment}
              />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
