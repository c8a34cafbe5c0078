// The sheet over the Desktop shell that shows one fragment in full and takes the user's corrections.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useReducedMotion } from "motion/react";
import { appendMemo, applyFragmentFields, fragments, isPlaceholder, type Fragment } from "../core/records";
import { localStatus } from "../core/outbox";
import { correctFragment, createMemo, type Correction } from "../core/api";
import { archivedFragment } from "../core/archive";
import { useCollections } from "../core/react";
import { clockTime, relativeTime } from "../core/text";
import { FormattedNote } from "../stream/FragmentCard";
import { SlidingSheet } from "../theme/SlidingSheet";
import { Understanding } from "./Understanding";
import { channelLabel, headerStamp, localDateTime, memoWhatFor, mergeGroup, placeholderWhere, processingTrail, relatedFragments } from "./sheetFacts";
import "./detail.css";

export interface FragmentDetailSheetProps {
  /** The open fragment by id, looked up in the fragments collection; null or absent: closed. */
  fragmentId?: string | null;
  /** Or the record itself (takes precedence over `fragmentId`). */
  fragment?: Fragment | null;
  /** Called by "关闭" and by a click on the backdrop. */
  onClose: () => void;
  /** Called with the fragment's id by "归档". */
  onArchive?: (id: string) => void;
}

const THANKS_MS = 2600;
const EASE = [0.22, 1, 0.36, 1] as const;

/** The record for an id; a placeholder that the service has since accepted is found by its client id. */
export function findFragment(id: string): Fragment | undefined {
  return (
    fragments.find((f) => f.id === id) ??
    fragments.find((f) => f.clientId && `local-${f.clientId}` === id) ??
    archivedFragment(id)
  );
}

function Section({ title, children, first }: { title: string; children: ReactNode; first?: boolean }) {
  return (
    <section className="zorv-sheet__section" data-first={first || undefined}>
      <h3 className="zorv-sheet__heading">{title}</h3>
      {children}
    </section>
  );
}

function SheetContent({ fragment: f, onClose, onArchive }: { fragment: Fragment; onClose: () => void; onArchive?: (id: string) => void }) {
  // A queued line has reached no service: the record says it is on this device only.
  const queued = isPlaceholder(f.id) ? placeholderWhere(localStatus(f.id)) : null;
  const [showSource, setShowSource] = useState(false);
  const [thanks, setThanks] = useState(false);
  const [revision, setRevision] = useState(0);
  const [memoHung, setMemoHung] = useState(false);
  const [archived, setArchived] = useState(false);
  const [split, setSplit] = useState(false);
  const [related] = useState(() => relatedFragments(f, fragments));
  const thanksTimer = useRef(0);
  useEffect(() => () => clearTimeout(thanksTimer.current), []);

  const send = (correction: Correction) => {
    correctFragment(f.id, correction)
      .then((answer) => {
        if (!answer?.fragment) return;
        applyFragmentFields(f, answer.fragment);
        setRevision((r) => r + 1);
        setThanks(true);
        clearTimeout(thanksTimer.current);
        thanksTimer.current = window.setTimeout(() => setThanks(false), THANKS_MS);
      })
      .catch(() => undefined);
  };

  const hang = () => {
    if (memoHung) return;
    setMemoHung(true);
    const what = memoWhatFor(f);
    void (async () => {
      const memo = await createMemo(f.id, null, what);
      if (memo) appendMemo(memo);
      await correctFragment(f.id, { field: "reminder-accept", note: what }).catch(() => undefined);
    })();
  };

  const group = mergeGroup(f, fragments);
  return (
    <div className="zorv-sheet__panel liquid-glass-strong">
      <header className="zorv-sheet__header">
        <span className="zorv-sheet__stamp">{headerStamp(f.capturedAt)}</span>
        <button type="button" className="zorv-sheet__close" onClick={onClose}>
          关闭
        </button>
      </header>
      <div className="zorv-sheet__body">
        <div className="zorv-sheet__text">
          {f.formatted ? (
            <>
              <FormattedNote text={f.formatted} className="prose-zorv" />
              <button type="button" className="zorv-textbutton zorv-textbutton--11" onClick={() => setShowSource((s) => !s)}>
                {showSource ? "收起原文" : "看原文"}
              </button>
              {showSource && <p className="zorv-sheet__source">{f.content}</p>}
            </>
          ) : (
            <p className="zorv-sheet__content">{f.content}</p>
          )}
          {f.isTruncated && (
            <p className="zorv-sheet__truncated">原文 {f.originalLength} 字，入库时截断 · 完整内容可取回</p>
          )}
        </div>

        <Section title="它的理解" first>
          <Understanding key={revision} fragment={f} thanks={thanks} send={send} />
        </Section>

        <Section title="系统对它做了什么">
          <ol className="zorv-trail">
            {processingTrail(f, fragments).map((step) => (
              <li key={step.name} className="zorv-trail__row">
                <span className="zorv-trail__name">{step.name}</span>
                <span className="zorv-trail__text">
                  <span className="zorv-trail__detail">{step.detail}</span>
                  {step.meta && <span className="zorv-trail__meta">{step.meta}</span>}
                </span>
              </li>
            ))}
          </ol>
        </Section>

        {group.length > 1 && (
          <Section title={`同一语义的 ${group.length} 次收下`}>
            {split ? (
              <p className="zorv-sheet__ok">已拆开。系统记住了：这几条以后不会再自动合并。</p>
            ) : (
              <>
                {group.map((m) => (
                  <div key={m.id} className="zorv-sheet__box">
                    <span>{m.content}</span>
                    <span className="zorv-sheet__box-time">{relativeTime(m.capturedAt)}</span>
                  </div>
                ))}
                <button type="button" className="zorv-textbutton zorv-textbutton--split" onClick={() => setSplit(true)}>
                  不是一回事，拆开
                </button>
              </>
            )}
          </Section>
        )}

        {related.length > 0 && (
          <Section title="相关碎片">
            {related.map((r) => (
              <div key={r.id} className="zorv-sheet__box zorv-sheet__box--related">
                <span>{r.content}</span>
                <span className="zorv-sheet__related-time">相关 · {relativeTime(r.capturedAt)}</span>
              </div>
            ))}
          </Section>
        )}

        <Section title="溯源">
          <dl className="zorv-prov">
            {[
              ["来源", f.sourceApp || "未知来源"],
              ["通道", channelLabel(f.channel)],
              ["记录于", localDateTime(f.capturedAt)],
              ["摄入于", queued ? queued.stored : clockTime(f.ingestedAt)],
              ["处理位置", queued ? queued.location : f.processLocation === "local" ? "本机（原文未出这台电脑）" : "云端"],
            ].map(([label, value]) => (
              <div key={label} className="zorv-prov__row">
                <dt>{label}</dt>
                <dd>{value}</dd>
              </div>
            ))}
          </dl>
        </Section>
      </div>
      <footer className="zorv-sheet__footer">
        <button type="button" className="zorv-sheet__action" onClick={hang}>
          {memoHung ? "已挂起 · 在时间流置顶" : "挂起来"}
        </button>
        <button
          type="button"
          className="zorv-sheet__action"
          onClick={() => {
            setArchived(true);
            onArchive?.(f.id);
          }}
        >
          {archived ? "已归档 · 仍可检索" : "归档"}
        </button>
        <span className="zorv-sheet__motto">原文不可变 · 这里的一切判断都可推翻重算</span>
      </footer>
    </div>
  );
}

export function FragmentDetailSheet({ fragmentId, fragment, onClose, onArchive }: FragmentDetailSheetProps) {
  useCollections();
  const reduced = useReducedMotion();
  const lastFound = useRef<Fragment | null>(null);
  let shown: Fragment | null = fragment ?? null;
  if (!shown && fragmentId) {
    shown = findFragment(fragmentId) ?? (lastFound.current && lastFound.current.id === fragmentId ? lastFound.current : null);
  }
  lastFound.current = shown;
  const sheetDuration = reduced ? 0.12 : 0.32;
  return (
    <SlidingSheet
      as="aside"
      open={shown !== null}
      onClose={onClose}
      label="碎片详情"
      className="zorv-sheet"
      backdropClassName="zorv-sheet__backdrop"
      hidden={{ opacity: 0, x: reduced ? 0 : 40 }}
      shown={{ opacity: 1, x: 0 }}
      duration={sheetDuration}
      backdropDuration={reduced ? 0.12 : 0.2}
      ease={EASE}
      sheetKey={fragmentId ?? shown?.id}
      backdropKey="zorv-sheet-backdrop"
    >
      {shown && <SheetContent fragment={shown} onClose={onClose} onArchive={onArchive} />}
    </SlidingSheet>
  );
}
