// The full-window detail sheet of the Compact layout: the text, the machine's understanding, the
// processing record, and three actions (source text, hang as memo, correct the category).
import { useState } from "react";
import { correctFragment, createMemo } from "../../core/api";
import { localStatus } from "../../core/outbox";
import { appendMemo, applyFragmentFields, isPlaceholder, type Fragment } from "../../core/records";
import { useCollections } from "../../core/react";
import { clockTime } from "../../core/text";
import { findFragment } from "../../detail/FragmentDetailSheet";
import { channelLabel, headerStamp, localDateTime, memoWhatFor, placeholderWhere } from "../../detail/sheetFacts";
import { FormattedNote } from "../../stream/FragmentCard";
import { Icon, SlidingSheet, useReducedMotionCap } from "../../theme";
import { showToast } from "./CompactToast";
import { stripBackgroundAt } from "./hourStrip";

const SHEET_EASE = [0.2, 0, 0, 1] as const;

function categoryPart(f: Fragment): string {
  if (f.category) return ` · ${f.category}`;
  return f.state === "ready" ? " · 判断不出来" : "";
}

function SheetBody({ fragment: f, onClose }: { fragment: Fragment; onClose(): void }) {
  const [source, setSource] = useState(false);
  const [hung, setHung] = useState(false);
  // A queued line has reached no service: its record says so instead of naming a cloud.
  const queued = isPlaceholder(f.id) ? placeholderWhere(localStatus(f.id)) : null;

  const hang = () => {
    if (hung) return;
    setHung(true);
    void createMemo(f.id, null, memoWhatFor(f)).then((memo) => memo && appendMemo(memo));
  };

  const correct = () => {
    const current = f.category ?? "";
    const answer = window.prompt("改成哪个类别？", current);
    if (answer === null) return;
    const next = answer.trim();
    if (!next || next === current) return;
    correctFragment(f.id, { field: "category", oldValue: current, newValue: next })
      .then((reply) => {
        if (!reply?.fragment) return;
        applyFragmentFields(f, reply.fragment);
        showToast("已纠正，系统会学着记住");
      })
      .catch(() => undefined);
  };

  return (
    <>
      <div className="zorv-m-sheet__handle zorv-m-sheet__handle--line" aria-hidden="true" />
      <header className="zorv-m-detail__head">
        <span className="zorv-m-detail__stamp">
          {headerStamp(f.capturedAt)}
          {categoryPart(f)}
        </span>
        <button type="button" className="zorv-m-detail__close" onClick={onClose}>
          <Icon name="close" size={12} />
          关闭
        </button>
      </header>
      <div className="zorv-m-detail__body">
        <h2 className="zorv-m-detail__title">{f.title || f.category || "碎片"}</h2>
        <div className="zorv-m-detail__strip" style={{ backgroundImage: stripBackgroundAt(f.capturedAt) }}>
          <span>{clockTime(f.capturedAt)}</span>
          <span>{f.sourceApp || channelLabel(f.channel)}</span>
        </div>
        <div className="zorv-m-detail__text">
          {source || !f.formatted ? (
            <p className="zorv-m-detail__plain">{f.content}</p>
          ) : (
            <FormattedNote text={f.formatted} className="prose-zorv" />
          )}
        </div>
        <div className="zorv-m-detail__understanding">
          <span className="zorv-m-label">AI 理 解</span>
          <p>
            {f.summary || "摘要生成中。"}
            {f.tags.length > 0 && ` 标签：${f.tags.join("、")}。`}
          </p>
        </div>
        <div className="zorv-m-detail__record">
          <span className="zorv-m-label">处 理 记 录</span>
          <dl>
            <div>
              <dt>落库时刻</dt>
              <dd>{queued ? queued.stored : localDateTime(f.ingestedAt)}</dd>
            </div>
            <div>
              <dt>状态</dt>
              <dd>{queued ? queued.state : f.state === "processing" ? "排队待整理" : "已整理"}</dd>
            </div>
            <div>
              <dt>处理位置</dt>
              <dd>{queued ? queued.location : `${f.processLocation === "local" ? "本机" : "云端"} · ${f.modelVersion || "—"}`}</dd>
            </div>
          </dl>
        </div>
        <div className="zorv-m-detail__actions">
          <button type="button" className="zorv-m-detail__action" onClick={() => setSource((s) => !s)}>
            {source ? "看排版稿" : "看原文"}
          </button>
          <button type="button" className="zorv-m-detail__action zorv-m-detail__action--seal" disabled={hung} onClick={hang}>
            {hung ? "已挂起" : "挂起来"}
          </button>
          <button type="button" className="zorv-m-detail__action zorv-m-detail__action--brick" onClick={correct}>
            纠正
          </button>
        </div>
      </div>
    </>
  );
}

export function CompactDetailSheet({ fragmentId, onClose }: { fragmentId: string | null; onClose(): void }) {
  useCollections();
  const cap = useReducedMotionCap();
  const shown = fragmentId ? findFragment(fragmentId) : undefined;
  return (
    <SlidingSheet
      open={shown !== undefined}
      onClose={onClose}
      label="碎片详情"
      className="zorv-m-detail"
      backdropClassName="zorv-m-backdrop"
      hidden={{ y: "100%" }}
      shown={{ y: 0 }}
      duration={cap(0.36)}
      ease={SHEET_EASE}
      sheetKey={fragmentId ?? undefined}
    >
      {shown && <SheetBody fragment={shown} onClose={onClose} />}
    </SlidingSheet>
  );
}
