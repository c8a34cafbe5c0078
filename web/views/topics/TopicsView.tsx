// 主题: one topic at a time — its growth, the weekly brief, open memos, the week's members and its
// history. Renames, merges and undos go to the service; the view shows them after the next pull.
import { useEffect, useRef, useState } from "react";
import { deleteMemo, failureMessage, mergeTopic, renameTopic, undoTopicEvent } from "../../core/api";
import { useCollections } from "../../core/react";
import { fragments, memos, removeMemo, topicDisplayName, topics, type Topic } from "../../core/records";
import { pullAll } from "../../core/sync";
import { relativeTime, weekKey } from "../../core/text";
import { ResultCard } from "../../stream/ResultCard";
import { isMemoDue } from "../../stream/memoDue";
import { copyText } from "../copyText";
import { useToastLine } from "../toast/toastLine";
import {
  LEVELS, briefPlaceholder, briefShown, eventLine, filterByGroup, growthCount, growthOf, membersOf, openItems, segmentFills,
  sourceLinkText, topicDocument, weekLabel, weekList,
} from "./topicRules";
import { usePastBrief } from "./usePastBrief";
import { continuedWeeks, oldestHeldWeek, useServiceWeeks, useWeekMembers, weekHeld, type WeekMembers } from "./useOlderWeeks";
import "../knowledge.css";
import "./topics.css";
import { derivedByModel } from "../../core/origin";

export interface TopicsViewProps {
  onOpenFragment: (id: string) => void;
}

const FLASH_MS = 2600;
const RENAME_MAX = 12;

/** The screen's one-line answer to an action, kept as every toast keeps its line. */
function useFlash(): [string, (text: string) => void] {
  const { shown, say } = useToastLine(FLASH_MS);
  return [shown?.text ?? "", say];
}

const inField = (el: Element | null) => !!el && ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName);

export function TopicsView({ onOpenFragment }: TopicsViewProps) {
  useCollections();
  const [selectedId, setSelectedId] = useState<string | null>(() => topics[0]?.id ?? null);
  const [chosenWeek, setChosenWeek] = useState<string | null>(null);
  const [group, setGroup] = useState<string | null>(null);
  const [renaming, setRenaming] = useState(false);
  const [renameText, setRenameText] = useState("");
  const [merging, setMerging] = useState(false);
  const [mergeTarget, setMergeTarget] = useState("");
  const [flash, showFlash] = useFlash();
  // Opened before any topic existed: the first one to arrive (a later pull) is the one shown.
  if (selectedId === null && topics[0]) setSelectedId(topics[0].id);

  const topic = topics.find((t) => t.id === selectedId) ?? null;
  const now = new Date();
  const currentWeek = weekKey(now.toISOString());
  const week = chosenWeek ?? currentWeek;
  const past = usePastBrief(topic?.id ?? null, week, week === currentWeek);

  const members = topic ? membersOf(topic, fragments) : [];
  // Beyond the twelve newest weeks, and before the oldest line held, the weeks come from the service.
  const serviceWeeks = useServiceWeeks(topic?.id ?? null);
  const weeks = continuedWeeks(weekList(members, now), serviceWeeks);
  const older = useWeekMembers(topic?.id ?? null, week, week === currentWeek || weekHeld(week, oldestHeldWeek(fragments)));
  const weekIndex = weeks.indexOf(week);
  const moveWeek = (step: 1 | -1) => {
    const next = weekIndex < 0 ? undefined : weeks[weekIndex + step];
    if (next) setChosenWeek(next === currentWeek ? null : next);
    return !!next;
  };
  const moveRef = useRef(moveWeek);
  moveRef.current = moveWeek;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (inField(document.activeElement)) return;
      if (e.key === "ArrowLeft") moveRef.current(1);
      if (e.key === "ArrowRight") moveRef.current(-1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const pick = (t: Topic) => {
    setSelectedId(t.id);
    setGroup(null);
    setRenaming(false);
    setMerging(false);
    setChosenWeek(null);
  };

  const organise = async (action: () => Promise<unknown>, after: () => void) => {
    try {
      await action();
    } catch (e) {
      showFlash(failureMessage(e));
      return;
    }
    after();
    await pullAll();
  };

  const submitRename = () => {
    const name = renameText.trim();
    if (!topic || !name) return;
    void organise(() => renameTopic(topic.id, name), () => setRenaming(false));
  };
  const submitMerge = () => {
    if (!topic || !mergeTarget) return;
    const target = mergeTarget;
    void organise(
      () => mergeTopic(topic.id, target),
      () => {
        setMerging(false);
        setSelectedId(target);
        setGroup(null);
      },
    );
  };

  return (
    <div className="zorv-topics">
      <h1 className="zorv-view__title">主题</h1>
      <p className="zorv-view__line">系统自动归类，你不维护任何东西。改名随你——改过之后系统永远不会覆盖。</p>
      {topics.length > 0 && (
        <div className="zorv-topics__chips" role="list">
          {topics.map((t) => (
            <button
              key={t.id}
              type="button"
              role="listitem"
              className="zorv-topics__chip"
              aria-pressed={t.id === topic?.id}
              data-topic-id={t.id}
              onClick={() => pick(t)}
            >
              {topicDisplayName(t)} <span className="zorv-topics__chip-count">{t.memberCount}</span>{" "}
              <span className="zorv-topics__chip-level">{growthOf(growthCount(t)).name}</span>
            </button>
          ))}
        </div>
      )}
      {!topic ? (
        <div className="zorv-view__empty">
          <p>主题在积累中。</p>
          <p>记下的内容有了类别，主题会自动出现在这里。</p>
        </div>
      ) : (
        <TopicBody
          key={topic.id}
          topic={topic}
          members={members}
          week={week}
          weeks={weeks}
          weekIndex={weekIndex}
          currentWeek={currentWeek}
          older={older}
          past={past}
          group={group}
          setGroup={setGroup}
          moveWeek={(step) => moveWeek(step) && setGroup(null)}
          flash={flash}
          showFlash={showFlash}
          onOpenFragment={onOpenFragment}
          rename={{
            open: renaming,
            text: renameText,
            start: () => {
              setRenameText(topicDisplayName(topic));
              setRenaming(true);
            },
            change: setRenameText,
            close: () => setRenaming(false),
            submit: submitRename,
          }}
          merge={{
            open: merging,
            target: mergeTarget,
            toggle: () => {
              setMerging((o) => !o);
              setMergeTarget("");
            },
            choose: setMergeTarget,
            close: () => setMerging(false),
            submit: submitMerge,
          }}
          undo={(index) => void organise(() => undoTopicEvent(topic.id, index), () => {})}
        />
      )}
    </div>
  );
}

interface BodyProps {
  topic: Topic;
  members: ReturnType<typeof membersOf>;
  week: string;
  weeks: string[];
  weekIndex: number;
  currentWeek: string;
  /** The chosen week's members when the held lines do not cover it. */
  older: WeekMembers;
  past: ReturnType<typeof usePastBrief>;
  group: string | null;
  setGroup(g: string | null): void;
  moveWeek(step: 1 | -1): void;
  flash: string;
  showFlash(text: string): void;
  onOpenFragment(id: string): void;
  rename: { open: boolean; text: string; start(): void; change(t: string): void; close(): void; submit(): void };
  merge: { open: boolean; target: string; toggle(): void; choose(id: string): void; close(): void; submit(): void };
  undo(index: number): void;
}

function TopicBody(p: BodyProps) {
  const { topic, members, week, currentWeek } = p;
  const now = new Date();
  const name = topicDisplayName(topic);
  const growth = growthOf(growthCount(topic));
  const weekMembers = p.older.kind === "read" ? p.older.lines : members.filter((f) => weekKey(f.capturedAt) === week);
  const label = weekLabel(week, currentWeek, weekMembers);
  const { brief, inGeneration } = briefShown(topic, week, currentWeek, p.past);
  const shown = filterByGroup(weekMembers, brief, p.group);
  const items = openItems(topic, memos, fragments);
  const byId = new Map(fragments.concat(p.older.kind === "read" ? p.older.lines : []).map((f) => [f.id, f] as const));

  const exportDocument = async () => {
    const ok = await copyText(topicDocument(topic, brief, fragments, now));
    p.showFlash(ok ? "文稿已复制，粘贴即用" : "复制失败，请重试");
  };
  const finishMemo = (id: string) => {
    removeMemo(id);
    void deleteMemo(id);
  };

  return (
    <section className="zorv-topics__body" aria-label={name}>
      {p.rename.open ? (
        <div className="zorv-topics__rename">
          <input
            autoFocus
            aria-label="新名字"
            maxLength={RENAME_MAX}
            value={p.rename.text}
            onChange={(e) => p.rename.change(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") p.rename.submit();
              if (e.key === "Escape") p.rename.close();
            }}
          />
          <button type="button" className="zorv-btn zorv-btn--seal" onClick={p.rename.submit}>
            改名
          </button>
          <button type="button" className="zorv-link" onClick={p.rename.close}>
            取消
          </button>
        </div>
      ) : (
        <header className="zorv-topics__header">
          <h2 className="zorv-topics__name">
            {name}
            {topic.nameUserEdited && <span className="zorv-badge">你改的名</span>}
          </h2>
          <p className="zorv-topics__meta">
            {members.length} 条碎片 · 最近活跃 {relativeTime(topic.lastActiveAt, now)}
          </p>
          <div className="zorv-topics__actions">
            <button type="button" className="zorv-btn" onClick={p.rename.start}>
              改名
            </button>
            <button type="button" className="zorv-btn" onClick={p.merge.toggle}>
              并入…
            </button>
            <button type="button" className="zorv-btn" onClick={() => void exportDocument()}>
              导出文稿
            </button>
          </div>
        </header>
      )}
      <p className="zorv-topics__flash" role="status">
        {p.flash}
      </p>
      <div className="zorv-topics__growth">
        <div className="zorv-topics__bar" aria-hidden="true">
          {segmentFills(growth).map((fill, i) => (
            <span key={i} className="zorv-topics__seg">
              <span style={{ width: `${fill}%` }} />
            </span>
          ))}
        </div>
        <span className="zorv-topics__level" title={LEVELS.map((l) => l.name).join(" → ")}>
          {growth.name}
        </span>
        <span className="zorv-topics__hint">{growth.hint}</span>
      </div>
      {p.merge.open && (
        <div className="zorv-topics__merge">
          <p>
            把「{name}」的 {members.length} 条并入：
          </p>
          <select aria-label="并入的主题" value={p.merge.target} onChange={(e) => p.merge.choose(e.target.value)}>
            <option value="">选一个主题…</option>
            {topics
              .filter((t) => t.id !== topic.id)
              .map((t) => (
                <option key={t.id} value={t.id}>
                  {topicDisplayName(t)}
                </option>
              ))}
          </select>
          <button type="button" className="zorv-btn zorv-btn--seal" disabled={!p.merge.target} onClick={p.merge.submit}>
            并入
          </button>
          <button type="button" className="zorv-link" onClick={p.merge.close}>
            不并了
          </button>
          <p className="zorv-topics__note">合并是组织动作，不进 AI 学习；随时可在主题事件里撤销。</p>
        </div>
      )}
      {items.length > 0 && (
        <div className="zorv-topics__open">
          <p className="zorv-topics__open-title">这个主题还挂着 {items.length} 件事</p>
          {items.map((m) => {
            const due = isMemoDue(m, now);
            return (
              <div key={m.id} className="zorv-topics__memo" data-due={due || undefined}>
                <span className="zorv-topics__memo-dot" />
                {m.at && <span className="zorv-topics__memo-at">{m.at}</span>}
                <span className="zorv-topics__memo-what">
                  {m.what}
                  {due && " · 今天"}
                </span>
                <button type="button" className="zorv-link" onClick={() => finishMemo(m.id)}>
                  完成
                </button>
              </div>
            );
          })}
        </div>
      )}
      <nav className="zorv-topics__weeks" aria-label="周">
        <button type="button" className="zorv-btn" disabled={p.weekIndex < 0 || p.weekIndex >= p.weeks.length - 1} onClick={() => p.moveWeek(1)}>
          上一周
        </button>
        <span className="zorv-topics__week" data-week={week}>
          {label}
        </span>
        <button type="button" className="zorv-btn" disabled={p.weekIndex <= 0} onClick={() => p.moveWeek(-1)}>
          下一周
        </button>
        <span className="zorv-topics__keys">← → 切换</span>
      </nav>
      {brief && brief.sentences.length > 0 && weekMembers.length > 0 && !inGeneration ? (
        <div className="zorv-topics__brief">
          <p className="zorv-topics__brief-head">
            <span className="zorv-badge zorv-badge--ai">{derivedByModel(brief, fragments) ? "✦ AI 生成 · 仅供参考" : "规则整理 · 仅供参考"}</span>
            {label} {weekMembers.length} 条 · 每句可回溯源
          </p>
          <ol>
            {brief.sentences.map((s, i) => (
              <li key={i} className="zorv-topics__sentence" data-later={i > 0 || undefined}>
                <span className="zorv-topics__num">{String(i + 1).padStart(2, "0")}</span>
                <span>
                  {s.text}
                  {s.fragIds
                    .map((id) => byId.get(id))
                    .filter((f) => !!f)
                    .map((f) => (
                      <button key={f!.id} type="button" className="zorv-source" title={f!.content} onClick={() => p.onOpenFragment(f!.id)}>
                        {sourceLinkText(f!)}
                      </button>
                    ))}
                </span>
              </li>
            ))}
          </ol>
        </div>
      ) : (
        <p className="zorv-topics__brief-empty">{briefPlaceholder(weekMembers.length, inGeneration, label)}</p>
      )}
      {brief?.groups && brief.groups.length >= 2 && (
        <div className="zorv-topics__groups">
          <button type="button" className="zorv-topics__group" aria-pressed={p.group === null} onClick={() => p.setGroup(null)}>
            全部 {weekMembers.length}
          </button>
          {brief.groups.map((g) => (
            <button
              key={g.name}
              type="button"
              className="zorv-topics__group"
              aria-pressed={p.group === g.name}
              onClick={() => p.setGroup(p.group === g.name ? null : g.name)}
            >
              {g.name} {g.fragIds.length}
            </button>
          ))}
          <span className="zorv-topics__group-basis">{brief.groupsSource === "ai" ? "按事分组" : "按主角分组"}</span>
        </div>
      )}
      <div className="zorv-topics__members">
        {p.older.kind === "loading" ? (
          <p className="zorv-topics__brief-empty">正在从服务器取那一周的记录…</p>
        ) : p.older.kind === "offline" ? (
          <p className="zorv-topics__brief-empty">那一周的记录在服务器上，联网后再看。</p>
        ) : shown.length === 0 ? (
          <p className="zorv-topics__brief-empty">{weekMembers.length === 0 ? "这周这摊事没动静。" : "这组暂时是空的。"}</p>
        ) : (
          shown.map((f) => <ResultCard key={f.id} fragment={f} onOpenFragment={p.onOpenFragment} />)
        )}
      </div>
      {topic.events.length > 0 && (
        <div className="zorv-topics__events">
          <h3>主题事件</h3>
          {topic.events
            .map((ev, index) => ({ ev, index }))
            .reverse()
            .map(({ ev, index }) => (
              <p key={index} className="zorv-topics__event" data-event-index={index}>
                {eventLine(ev, topic, now).map((part, i) => (
                  <span key={i}>{part}</span>
                ))}
                {ev.undoable && (
                  <button type="button" className="zorv-link" onClick={() => p.undo(index)}>
                    撤销
                  </button>
                )}
              </p>
            ))}
        </div>
      )}
    </section>
  );
}
