// Compact insights: the week in numbers, the weekly gift with its answers (kept on this screen
// only), and the insights when the user has switched them on.
import { useState } from "react";
import { env } from "../../core/env";
import { readInsightsOptIn, setInsightsOptIn } from "../../core/insightsOptIn";
import { digest, fragments, insights, type DigestEntry } from "../../core/records";
import { useCollections } from "../../core/react";
import { CompactHeader, EmptyNote } from "./CompactHeader";
import { insightsSubline, topCategory } from "./screenFacts";

function WeekCard() {
  const s = digest.statsSummary;
  const rows: [string, string][] = [
    ["碎片总数", `${s.total} 条`],
    ["最多类别", topCategory(s.byCategory)],
    ["新长出的", `${s.freshCount} 条`],
  ];
  return (
    <section className="zorv-m-rowbox zorv-m-week" aria-label="这周记了什么">
      <h2 className="zorv-m-card-title">这周记了什么</h2>
      <dl>
        {rows.map(([label, value]) => (
          <div key={label} className="zorv-m-week__row">
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function GiftCard() {
  // A copy: answers given here stay on this screen and are not sent.
  const [entries, setEntries] = useState<DigestEntry[]>(() => digest.entries.map((e) => ({ ...e })));
  const answer = (index: number, response: string) =>
    setEntries((list) => list.map((e, i) => (i === index ? { ...e, consumed: true, currentResponse: response } : e)));
  return (
    <section className="zorv-m-gift" aria-label="每周回礼">
      <h2 className="zorv-m-gift__title">每周回礼</h2>
      {entries.length === 0 && <p className="zorv-m-gift__sealed">封好了。周日晚上送到，你可以到时候拆。</p>}
      {entries.map((e, i) => (
        <div key={i} className="zorv-m-gift__entry">
          <div className="zorv-m-gift__from">
            {e.title} · 来自 {e.sourceFragIds.length} 条碎片
          </div>
          <p className="zorv-m-gift__body">{e.body}</p>
          {e.consumed ? (
            <p className="zorv-m-gift__answered">已记下你的回应：「{e.currentResponse}」</p>
          ) : (
            <div className="zorv-m-gift__options">
              {e.responseOptions.map((option) => (
                <button key={option} type="button" className="zorv-m-gift__option" onClick={() => answer(i, option)}>
                  {option}
                </button>
              ))}
            </div>
          )}
        </div>
      ))}
    </section>
  );
}

function InsightList({ onOpenFragment }: { onOpenFragment(id: string): void }) {
  return (
    <section className="zorv-m-rowbox zorv-m-insights" aria-label="值得再看一眼">
      <h2 className="zorv-m-card-title">值得再看一眼</h2>
      {insights.length === 0 && <EmptyNote>洞察默认关着。要在 mac 端设置里打开。</EmptyNote>}
      {insights.map((insight) => (
        <div key={insight.id} className="zorv-m-insight">
          <p className="zorv-m-insight__body">{insight.body}</p>
          <div className="zorv-m-insight__sources">
            {insight.sourceFragIds.map((id) => {
              const f = fragments.find((x) => x.id === id);
              if (!f) return null;
              return (
                <button key={id} type="button" className="zorv-m-insight__source" onClick={() => onOpenFragment(id)}>
                  来自「{Array.from(f.content).slice(0, 14).join("")}…」
                </button>
              );
            })}
          </div>
          <div className="zorv-m-insight__window">
            比较窗口 {insight.compareWindow.start.slice(0, 7)} – {insight.compareWindow.end.slice(0, 7)} · 非诊断
          </div>
        </div>
      ))}
    </section>
  );
}

function OptIn() {
  const turnOn = async () => {
    await setInsightsOptIn(true);
    env.reload();
  };
  return (
    <section className="zorv-m-optin" aria-label="打开洞察">
      <p className="zorv-m-optin__title">洞察默认是关着的。</p>
      <p className="zorv-m-optin__text">打开之后，系统才会开始读你纵向的记录并生成比较。它不评判你，产出不是诊断。</p>
      <button type="button" className="zorv-m-optin__button" onClick={() => void turnOn()}>
        我知道了，开启
      </button>
    </section>
  );
}

export function CompactInsights({ onOpenFragment }: { onOpenFragment(id: string): void }) {
  useCollections();
  const [on] = useState(readInsightsOptIn);
  return (
    <div className="zorv-m-screen">
      <CompactHeader title="洞察" sub={insightsSubline(digest, new Date())} />
      <WeekCard />
      <GiftCard />
      {on ? <InsightList onOpenFragment={onOpenFragment} /> : <OptIn />}
    </div>
  );
}
