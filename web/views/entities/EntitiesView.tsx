// 实体: the people and things the service recognised across fragments. For one at a time, the
// plain time skeleton of its mentions, the gaps, and the service's narrative with its sources.
import { useState } from "react";
import { useCollections } from "../../core/react";
import { entities, entityHistories, fragments, type Entity, type EntityHistory, type Fragment } from "../../core/records";
import { clockTime } from "../../core/text";
import { useOlderMentions } from "./useOlderMentions";
import { contentLinkText, gapLines, mergeQuestions, skeletonOf, skeletonText, skeletonWhen, typeLabel } from "./entityRules";
import "../knowledge.css";
import "./entities.css";
import { derivedByModel } from "../../core/origin";

export interface EntitiesViewProps {
  onOpenFragment: (id: string) => void;
}

export function EntitiesView({ onOpenFragment }: EntitiesViewProps) {
  useCollections();
  const [selectedId, setSelectedId] = useState<string | null>(() => entities[0]?.id ?? null);
  // Built once per opening: an answered question comes back next time while the service lists it.
  const [questions, setQuestions] = useState(() => mergeQuestions(entities));
  const entity = entities.find((e) => e.id === selectedId) ?? null;
  const answer = (key: string) => setQuestions((qs) => qs.filter((q) => q.key !== key));

  return (
    <div className="zorv-entities">
      <aside className="zorv-entities__list">
        <h1 className="zorv-view__title">实体</h1>
        <p className="zorv-view__line">同一个人、同一件事，隔多久记一次都能认出来。</p>
        <div className="zorv-entities__buttons">
          {entities.map((e) => (
            <button
              key={e.id}
              type="button"
              className="zorv-entities__entity"
              aria-pressed={e.id === entity?.id}
              data-entity-id={e.id}
              onClick={() => setSelectedId(e.id)}
            >
              <span className="zorv-entities__entity-name">{e.displayName}</span>
              <span className="zorv-entities__entity-meta">
                {typeLabel(e.type) && <span>{typeLabel(e.type)}</span>}
                <span>{e.mentionCount} 次提及</span>
              </span>
            </button>
          ))}
        </div>
        {questions.length > 0 && (
          <div className="zorv-entities__questions">
            <h2>待你裁决</h2>
            {questions.map((q) => (
              <div key={q.key} className="zorv-entities__question">
                <p className="zorv-entities__question-ask">「{q.candidate.name}」是同一个人/事吗？</p>
                <p className="zorv-entities__question-note">涉及 {q.candidate.fragCount} 条碎片 · 证据不强，系统没有自作主张</p>
                <div className="zorv-entities__question-actions">
                  <button type="button" className="zorv-btn zorv-btn--seal" onClick={() => answer(q.key)}>
                    是，合并
                  </button>
                  <button type="button" className="zorv-btn" onClick={() => answer(q.key)}>
                    不是
                  </button>
                </div>
              </div>
            ))}
          </div>
        )}
      </aside>
      <section className="zorv-entities__detail">
        {entity ? (
          <EntityDetail entity={entity} history={entityHistories[entity.id]} onOpenFragment={onOpenFragment} />
        ) : (
          <div className="zorv-view__empty">
            <p>实体在积累中。</p>
            <p>同一件事被提及的次数足够多，会自动出现在这里。</p>
          </div>
        )}
      </section>
    </div>
  );
}

function EntityDetail({ entity, history, onOpenFragment }: { entity: Entity; history?: EntityHistory; onOpenFragment(id: string): void }) {
  const held = skeletonOf(entity.id, fragments);
  // Mentions before the held lines come from the service, oldest first, a page at a time.
  const older = useOlderMentions(entity, held);
  const byId = new Map(older.lines.concat(fragments).map((f) => [f.id, f] as const));
  const row = (f: Fragment) => (
    <li key={f.id} data-fragment-id={f.id}>
      <span className="zorv-entities__when">{skeletonWhen(f.capturedAt)}</span>
      <span className="zorv-entities__text">{skeletonText(f)}</span>
    </li>
  );
  return (
    <>
      <header className="zorv-entities__header">
        <h2>{entity.displayName}</h2>
        <p>
          {typeLabel(entity.type)} · {entity.mentionCount} 次提及
        </p>
        {entity.aliases.length > 0 && <p className="zorv-entities__aliases">也叫：{entity.aliases.join("、")}</p>}
      </header>
      <h3 className="zorv-entities__heading">时序骨架 · 纯事实</h3>
      <ol className="zorv-entities__skeleton">
        {older.lines.map(row)}
        {older.more && (
          <li className="zorv-entities__older" data-state={older.offline ? "offline" : older.loading ? "loading" : undefined}>
            {older.loading ? (
              "正在从服务器取更早的提及…"
            ) : older.offline ? (
              "更早的提及在服务器上，联网后再看。"
            ) : (
              <button type="button" className="zorv-link" onClick={older.readMore}>
                接着读更早的提及
              </button>
            )}
          </li>
        )}
        {held.map(row)}
      </ol>
      {history && (
        <>
          {history.gaps.map((gap, i) => {
            const [first, second] = gapLines(gap);
            return (
              <div key={i} className="zorv-entities__gap">
                <p>{first}</p>
                <p>{second}</p>
              </div>
            );
          })}
          <h3 className="zorv-entities__heading">阶段叙事 · 每句都有出处</h3>
          {history.phases.map((phase, i) => (
            <article key={i} className="zorv-entities__phase">
              <h4>{phase.title}</h4>
              <p className="zorv-entities__span">
                {phase.start} – {phase.end}
              </p>
              {phase.overviewSentences.map((s, k) => (
                <p key={k} className="zorv-entities__sentence">
                  {s.text}
                  {s.sourceFragIds
                    .map((id) => byId.get(id))
                    .filter((f): f is Fragment => !!f)
                    .map((f) => (
                      <button key={f.id} type="button" className="zorv-source" title={f.content} data-source-id={f.id} onClick={() => onOpenFragment(f.id)}>
                        {contentLinkText(f.content)}
                      </button>
                    ))}
                </p>
              ))}
            </article>
          ))}
          <footer className="zorv-entities__footer">
            <span className="zorv-badge zorv-badge--ai">{derivedByModel(history, fragments) ? "✦ AI 生成 · 仅供参考" : "规则整理 · 仅供参考"}</span>
            <span>
              生成于 {clockTime(history.generatedAt)} · 模型 {history.modelVersion}
            </span>
            <span className="zorv-entities__refresh">重算条件：{history.nextRefreshWhen}</span>
          </footer>
        </>
      )}
    </>
  );
}
