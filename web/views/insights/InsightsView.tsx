// The 洞察 screen: the opt-in switch and, when on, one card per insight with its source chips.
import { useRef, useState } from "react";
import { failureMessage, isNotFound, rejectInsight } from "../../core/api";
import { readInsightsOptIn, setInsightsOptIn } from "../../core/insightsOptIn";
import { useCollections } from "../../core/react";
import { fragments, insights, removeInsight, type Insight } from "../../core/records";
import { pullAll } from "../../core/sync";
import { Switch } from "../switch/Switch";
import { chipText, windowText } from "./insightText";
import "./insights.css";
import { derivedByModel } from "../../core/origin";

export interface InsightsViewProps {
  /** Opens the Fragment detail sheet for this fragment id. */
  onOpenFragment(id: string): void;
}

function InsightCard({ insight, error, onOpen, onReject }: {
  insight: Insight;
  error?: string;
  onOpen(id: string): void;
  onReject(): void;
}) {
  const sources = insight.sourceFragIds.flatMap((id) => fragments.find((f) => f.id === id) ?? []);
  return (
    <li className="zorv-insights__card" data-insight-id={insight.id}>
      <p className="zorv-insights__body">{insight.body}</p>
      {sources.length > 0 && (
        <div className="zorv-insights__chips">
          {sources.map((f) => (
            <button key={f.id} type="button" className="zorv-insights__chip" title={f.content} onClick={() => onOpen(f.id)}>
              {chipText(f.content)}
            </button>
          ))}
        </div>
      )}
      <div className="zorv-insights__meta">
        <span>{windowText(insight.compareWindow)}</span>
        <span className="zorv-insights__badge">非诊断</span>
        <button type="button" className="zorv-insights__reject" onClick={onReject}>
          不准确
        </button>
      </div>
      {error && <p className="zorv-insights__error" role="alert">{error}</p>}
    </li>
  );
}

export function InsightsView({ onOpenFragment }: InsightsViewProps) {
  useCollections();
  const [on, setOn] = useState(readInsightsOptIn);
  const [items, setItems] = useState<Insight[]>(() => insights.slice());
  const [errors, setErrors] = useState<Record<string, string>>({});
  const lastToggle = useRef(0);

  const toggle = (next: boolean) => {
    setOn(next);
    const ticket = ++lastToggle.current;
    void setInsightsOptIn(next).then((answer) => {
      if (answer === null || ticket !== lastToggle.current) return;  // failed, or a later toggle's answer decides
      setItems(answer);
      // The collection follows, so the screen opens with these next time.
      void pullAll();
    });
  };

  const reject = (insight: Insight) => {
    const at = items.indexOf(insight);
    setItems((list) => list.filter((i) => i !== insight));
    rejectInsight(insight.id).then(
      () => removeInsight(insight.id),
      (failure) => {
        if (isNotFound(failure)) return;  // a service that cannot record it: gone from this screen only
        setItems((list) => (list.includes(insight) ? list : [...list.slice(0, at), insight, ...list.slice(at)]));
        setErrors((all) => ({ ...all, [insight.id]: failureMessage(failure) }));
      },
    );
  };

  return (
    <div className="zorv-insights">
      <header className="zorv-insights__header">
        <div>
          <h1 className="zorv-insights__title">洞察</h1>
          <p className="zorv-insights__line">
            只和你自己的过去比，不做任何关于「你是什么样的人」的判断。每条结论都能点回它依据的碎片。
          </p>
        </div>
        <Switch checked={on} label="开启洞察" onChange={toggle} />
      </header>

      {!on ? (
        <div className="zorv-insights__off">
          <p className="zorv-insights__off-title">洞察默认是关着的。</p>
          <p className="zorv-insights__off-text">
            打开之后，系统才会开始读你纵向的记录并生成这类比较。它永远不会评判你，产出也永远不是诊断。你随时可以关，关了就不再生成。
          </p>
          <button type="button" className="zorv-insights__opt-in" onClick={() => toggle(true)}>
            我知道了，开启
          </button>
        </div>
      ) : (
        <>
          {items.length > 0 ? (
            <ol className="zorv-insights__list" aria-label="洞察列表">
              {items.map((insight) => (
                <InsightCard
                  key={insight.id}
                  insight={insight}
                  error={errors[insight.id]}
                  onOpen={onOpenFragment}
                  onReject={() => reject(insight)}
                />
              ))}
            </ol>
          ) : (
            <p className="zorv-insights__empty">被你否定的条目不会再次出现。下个月会换一批新的来看。</p>
          )}
          <p className="zorv-insights__footnote">
            {derivedByModel(null, fragments) ? "✦ 以上由 AI 生成" : "以上由规则整理"}，仅基于你自己的记录，不构成任何诊断建议。
          </p>
        </>
      )}
    </div>
  );
}
