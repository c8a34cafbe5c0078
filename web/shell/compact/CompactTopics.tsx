// Compact topics: topics by size ("类") or entities by mention ("实体"); a tap opens a section with
// the matching fragments.
import { useState } from "react";
import { entities, fragments, topics, topicDisplayName } from "../../core/records";
import { useCollections } from "../../core/react";
import { monthDay } from "../../core/text";
import { CompactCard } from "./CompactCard";
import { CompactHeader, EmptyNote } from "./CompactHeader";
import { avatarColour, avatarInk, newestFirst } from "./screenFacts";

type Mode = "class" | "entity";

function Selection({ title, list, empty, onOpenFragment, version }: { title: string; list: typeof fragments; empty?: string; onOpenFragment(id: string): void; version: number }) {
  return (
    <section className="zorv-m-selection" aria-label={title}>
      <h2 className="zorv-m-selection__title">{title}</h2>
      {list.length === 0 && empty ? (
        <EmptyNote>{empty}</EmptyNote>
      ) : (
        <div className="zorv-m-cards">
          {list.map((f) => (
            <CompactCard key={f.id} fragment={f} onOpenFragment={onOpenFragment} version={version} />
          ))}
        </div>
      )}
    </section>
  );
}

function StackIcon() {
  return (
    <span className="zorv-m-stack" aria-hidden="true">
      {[0, 1, 2].map((k) => (
        <span
          key={k}
          style={{ transform: `translate(${(2 - k) * -2.5}px, ${(2 - k) * -2}px) rotate(${(2 - k) * -3.5}deg)` }}
        />
      ))}
    </span>
  );
}

export function CompactTopics({ onOpenFragment }: { onOpenFragment(id: string): void }) {
  const version = useCollections();
  const [mode, setMode] = useState<Mode>("class");
  const [selected, setSelected] = useState<string | null>(null);
  const pick = (id: string) => setSelected((cur) => (cur === id ? null : id));
  const switchMode = (next: Mode) => {
    setMode(next);
    setSelected(null);
  };

  const sorted = [...topics].sort((a, b) => b.memberCount - a.memberCount);
  const entity = mode === "entity" && selected ? entities.find((e) => e.id === selected) : undefined;

  return (
    <div className="zorv-m-screen">
      <CompactHeader title="主题" sub={`按类聚合 · ${topics.length} 个`} />
      <div className="zorv-m-modes" role="group" aria-label="聚合方式">
        {(
          [
            ["class", "类"],
            ["entity", "实体"],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" className="zorv-m-mode" aria-pressed={mode === id} onClick={() => switchMode(id)}>
            {label}
          </button>
        ))}
      </div>

      {mode === "class" &&
        (sorted.length === 0 ? (
          <EmptyNote>类别会随着记录自己长出来。</EmptyNote>
        ) : (
          <div className="zorv-m-topics">
            {sorted.map((t) => (
              <button
                key={t.id}
                type="button"
                className="zorv-m-topic"
                aria-pressed={selected === t.name}
                onClick={() => pick(t.name)}
              >
                <StackIcon />
                <span className="zorv-m-topic__text">
                  <span className="zorv-m-topic__name">{topicDisplayName(t)}</span>
                  <span className="zorv-m-topic__basis">{t.namingBasis.slice(0, 3).join(" · ")}</span>
                </span>
                <span className="zorv-m-count">{t.memberCount}</span>
              </button>
            ))}
          </div>
        ))}
      {mode === "class" && selected && (
        <Selection
          title={selected}
          list={newestFirst(fragments.filter((f) => f.category === selected))}
          empty="这个类下还没有碎片。"
          onOpenFragment={onOpenFragment}
          version={version}
        />
      )}

      {mode === "entity" &&
        (entities.length === 0 ? (
          <p className="zorv-m-entity-empty">
            同一件事被提到 3 次以上、跨 2 个不同自然日，
            <br />
            才会在这里长成实体。
          </p>
        ) : (
          <div className="zorv-m-rowbox zorv-m-entities">
            {entities.map((e, i) => (
              <button key={e.id} type="button" className="zorv-m-entity" aria-pressed={selected === e.id} onClick={() => pick(e.id)}>
                <span className="zorv-m-avatar" style={{ background: avatarColour(i), color: avatarInk(i) }} aria-hidden="true">
                  {Array.from(e.displayName)[0] ?? ""}
                </span>
                <span className="zorv-m-entity__text">
                  <span className="zorv-m-entity__name">{e.displayName}</span>
                  <span className="zorv-m-entity__meta">
                    提及 {e.mentionCount} 次 · 最近 {monthDay(e.lastMentionAt)}
                  </span>
                </span>
                <span className="zorv-m-count">{e.mentionCount}</span>
              </button>
            ))}
          </div>
        ))}
      {entity && (
        <Selection
          title={`${entity.displayName} · 提及时间线`}
          list={newestFirst(fragments.filter((f) => f.entityRefs.includes(entity.id)))}
          onOpenFragment={onOpenFragment}
          version={version}
        />
      )}
    </div>
  );
}
