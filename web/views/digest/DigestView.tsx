// The 每周回礼 screen: the Mood cover, the week's entries with their answers, and the footer.
import { useEffect, useState } from "react";
import { onPreferences, readPreferences, writePreferences } from "../../core/preferences";
import { useCollections } from "../../core/react";
import { digest, fragments, type DigestEntry } from "../../core/records";
import { periodLabel, restartWeekly, sendAnswer, stopWeekly } from "./digestActions";
import { MoodCover } from "./MoodCover";
import "./digest.css";
import { derivedByModel } from "../../core/origin";

const COVER_HEIGHT = 300;
const NEUTRAL_MOOD = { v: 0.5, a: 0.5, confidence: 0 };

interface EntryCardProps {
  index: number;
  entry: DigestEntry;
  error?: string;
  onAnswer(text: string): void;
}

function EntryCard({ index, entry, error, onAnswer }: EntryCardProps) {
  return (
    <li className="zorv-digest__entry paper-card" style={{ animationDelay: `${80 + index * 70}ms` }}>
      <h2 className="zorv-digest__entry-title">{entry.title}</h2>
      <p className="zorv-digest__sources">来自 {entry.sourceFragIds.length} 条碎片 ›</p>
      <p className="zorv-digest__body">{entry.body}</p>
      {entry.consumed ? (
        <p className="zorv-digest__answered">已记下你的回应：「{entry.currentResponse ?? ""}」</p>
      ) : (
        entry.responseOptions.length > 0 && (
          <div className="zorv-digest__answers">
            {entry.responseOptions.map((text) => (
              <button key={text} type="button" className="zorv-digest__answer" onClick={() => onAnswer(text)}>
                {text}
              </button>
            ))}
          </div>
        )
      )}
      {error && <p className="zorv-digest__error" role="alert">{error}</p>}
    </li>
  );
}

type Delivery = "on" | "busy" | "off";

export function DigestView() {
  useCollections();
  const [entries, setEntries] = useState<DigestEntry[]>(() => digest.entries.map((e) => ({ ...e })));
  const [errors, setErrors] = useState<Record<number, string>>({});
  const [delivery, setDelivery] = useState<Delivery>(digest.subscribed === false ? "off" : "on");
  const [deliveryError, setDeliveryError] = useState("");

  const setEntry = (index: number, fields: Partial<DigestEntry>) =>
    setEntries((list) => list.map((e, k) => (k === index ? { ...e, ...fields } : e)));
  const setError = (index: number, message?: string) =>
    setErrors((all) => {
      const next = { ...all };
      if (message) next[index] = message;
      else delete next[index];
      return next;
    });

  const answer = (index: number, text: string) => {
    const before = entries[index];
    setEntry(index, { consumed: true, currentResponse: text });
    setError(index);
    void sendAnswer(before, text).then((outcome) => {
      if (outcome.kind !== "failed") return;
      // Not recorded: the buttons come back, so the user is not told a lie.
      setEntry(index, { consumed: before.consumed, currentResponse: before.currentResponse });
      setError(index, outcome.message);
    });
  };

  const switchDelivery = (to: "on" | "off") => {
    setDeliveryError("");
    setDelivery("busy");
    void (to === "off" ? stopWeekly() : restartWeekly()).then((outcome) => {
      if (outcome.kind === "recorded") {
        writePreferences({ weeklyGift: to === "on" });
        return setDelivery(to);
      }
      setDelivery(to === "off" ? "on" : "off");
      if (outcome.kind === "failed") setDeliveryError(outcome.message);
    });
  };

  const [moodCover, setMoodCover] = useState(() => readPreferences().moodCover);
  useEffect(() => onPreferences((p) => setMoodCover(p.moodCover)), []);

  const period = periodLabel(digest.periodStart, digest.periodEnd);
  // With the mood cover switched off, every week gets the neutral sky.
  const mood = (moodCover && digest.moodCoord) || NEUTRAL_MOOD;
  const answered = entries.filter((e) => e.consumed).length;

  return (
    <div className="zorv-digest">
      <MoodCover v={mood.v} a={mood.a} confidence={mood.confidence} height={COVER_HEIGHT}>
        {period && <p className="zorv-digest__period">{period}</p>}
        <h1 className="zorv-digest__title">本周回礼</h1>
        {digest.id && <p className="zorv-digest__count">你扔进来 {digest.statsSummary.total} 条，我理出了这些东西。</p>}
      </MoodCover>

      <ol className="zorv-digest__entries" aria-label="回礼条目">
        {entries.map((entry, index) => (
          <EntryCard
            key={entry.id ?? index}
            index={index}
            entry={entry}
            error={errors[index]}
            onAnswer={(text) => answer(index, text)}
          />
        ))}
      </ol>

      <footer className="zorv-digest__footer">
        <span className="zorv-digest__badge">{derivedByModel(digest, fragments) ? "✦ AI 生成" : "规则整理"}</span>
        <span className="zorv-digest__note">仅供参考 · 每条论断可回溯到碎片</span>
        <span className="zorv-digest__counter" data-testid="digest-counter">
          {answered}/{entries.length} 已回应
        </span>
        {delivery === "off" ? (
          <span className="zorv-digest__stopped">
            已不再每周寄给你 · 已有的回礼都还在
            <button type="button" className="zorv-digest__link" onClick={() => switchDelivery("on")}>
              恢复每周寄送
            </button>
          </span>
        ) : (
          <button
            type="button"
            className="zorv-digest__link"
            disabled={delivery === "busy"}
            onClick={() => switchDelivery("off")}
          >
            不再每周寄给我
          </button>
        )}
      </footer>
      {deliveryError && <p className="zorv-digest__error" role="alert">{deliveryError}</p>}
    </div>
  );
}
