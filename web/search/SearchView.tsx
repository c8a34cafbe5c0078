// Search over the fragments in memory; hits are Result cards that open the detail sheet.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useReducedMotion } from "motion/react";
import type { SearchHit } from "../core/text";
import { enqueueCapture } from "../core/outbox";
import { useSearchReady } from "../core/react";
import { ResultCard } from "../stream/ResultCard";
import { measuredSearch } from "./measure";
import { ServiceResults } from "./ServiceResults";
import { placeholderText, typewriterStep, TYPEWRITER_START } from "./typewriter";
import "./search.css";

export interface SearchViewProps {
  /** Opens the Fragment detail sheet for this fragment id. */
  onOpenFragment: (id: string) => void;
}

const TITLE = "只记得个大概，也能找回来。";

function RevealTitle({ text }: { text: string }) {
  const ref = useRef<HTMLHeadingElement>(null);
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") return setShown(true);
    const io = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.intersectionRatio >= 0.2)) {
          setShown(true);
          io.disconnect();
        }
      },
      { threshold: [0.2] },
    );
    io.observe(el);
    return () => io.disconnect();
  }, []);
  const chars: ReactNode[] = Array.from(text).map((ch, k) =>
    ch === " " ? (
      " "
    ) : (
      <span key={k} className="zorv-reveal" style={{ animationDelay: `${k * 60}ms` }}>
        {ch}
      </span>
    ),
  );
  return (
    <h1 ref={ref} className="zorv-search__title" data-shown={shown || undefined} aria-label={text}>
      <span aria-hidden="true">{chars}</span>
    </h1>
  );
}

function useTypewriter(): string {
  const [state, setState] = useState(TYPEWRITER_START);
  useEffect(() => {
    let s = TYPEWRITER_START;
    let timer = 0;
    const tick = () => {
      const { next, delay } = typewriterStep(s);
      s = next;
      setState(s);
      timer = window.setTimeout(tick, delay);
    };
    timer = window.setTimeout(tick, 50);
    return () => clearTimeout(timer);
  }, []);
  return placeholderText(state);
}

export function SearchView({ onOpenFragment }: SearchViewProps) {
  const reducedMotion = useReducedMotion();
  const [field, setField] = useState("");
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<{ hits: SearchHit[]; ms: number; ids: Set<string>; run: number } | null>(null);
  const [kept, setKept] = useState(false);
  const fieldRef = useRef<HTMLInputElement>(null);
  const placeholder = useTypewriter();
  const ready = useSearchReady();
  // A query submitted while the reading dictionary still loads runs as soon as it is there; the
  // results shown until then stay as they are.
  const [waiting, setWaiting] = useState<string | null>(null);
  // 检索 is opened to type into: the field takes the keys at once.
  useEffect(() => fieldRef.current?.focus({ preventScroll: true }), []);

  const run = (q: string) => {
    setQuery(q);
    const local = measuredSearch(q);
    setResults((before) => ({ ...local, ids: new Set(local.hits.map((h) => h.fragment.id)), run: (before?.run ?? 0) + 1 }));
    setKept(false);
  };
  const submit = () => {
    const q = field.trim();
    if (!q) return;
    if (ready) run(q);
    else setWaiting(q);
  };
  useEffect(() => {
    if (!ready || waiting === null) return;
    run(waiting);
    setWaiting(null);
  }, [ready, waiting]);
  // The query itself becomes a capture, so a line the user could not find is written down now.
  const keep = () => {
    if (kept) return;
    enqueueCapture(query);
    setKept(true);
  };

  return (
    <div className="zorv-search" data-reduced-motion={reducedMotion || undefined}>
      <RevealTitle text={TITLE} />
      <p className="zorv-search__line">关键词 + 语义混合检索 · 断网也可用 · 覆盖原文、转写、识字、摘要与语境描述</p>
      <div className="zorv-search__bar liquid-glass-strong" onClick={() => fieldRef.current?.focus()}>
        <div className="zorv-search__fieldbox">
          <input
            ref={fieldRef}
            className="zorv-search__field"
            aria-label="搜索"
            value={field}
            onChange={(e) => setField(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") submit();
            }}
          />
          {field === "" && (
            <span className="zorv-search__placeholder" aria-hidden="true">
              {placeholder}
              <span className="zorv-search__caret" />
            </span>
          )}
        </div>
        <button
          type="button"
          className="zorv-search__button"
          onClick={(e) => {
            e.stopPropagation();
            submit();
          }}
        >
          搜索
        </button>
      </div>
      {results && (
        <section className="zorv-search__results" aria-label="搜索结果">
          <p className="zorv-search__header">
            「{query}」· {results.hits.length} 条结果 · 本机检索 {results.ms}ms
          </p>
          <div className="zorv-search__list">
            {results.hits.map((hit) => (
              <ResultCard key={hit.fragment.id} fragment={hit.fragment} highlight={hit.stretch} onOpenFragment={onOpenFragment} />
            ))}
          </div>
          <ServiceResults query={query} run={results.run} localIds={results.ids} onOpenFragment={onOpenFragment} />
          <div className="zorv-search__empty">
            <p>没找到？这句话值得留下来。</p>
            <button type="button" className="zorv-search__keep" onClick={keep} disabled={kept}>
              {kept ? "已存下 · 在时间流里" : "存为新碎片"}
            </button>
          </div>
        </section>
      )}
    </div>
  );
}
