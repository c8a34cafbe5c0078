import { useState } from "react";
import type { ReminderAsk } from "../core/records";
import { answerAsk } from "../core/poller";

export function AskBanner({ ask }: { ask: ReminderAsk }) {
  return (
    <div className="zorv-ask liquid-glass" role="group" aria-label="备忘提议">
      <p className="zorv-ask__question">
        <span className="zorv-ask__light">要{ask.at ? `在 ${ask.at} 挂个备忘吗` : "挂起来吗"}？</span>
        <span className="zorv-ask__what">{ask.what}</span>
      </p>
      <button type="button" className="zorv-pill zorv-pill--small" onClick={() => void answerAsk(ask, true)}>
        挂起来
      </button>
      <button type="button" className="zorv-textbutton zorv-textbutton--12" onClick={() => void answerAsk(ask, false)}>
        不用
      </button>
    </div>
  );
}

/**
 * Where the banner appears: it opens by growing from nothing, so the memos and boards below slide
 * down instead of jumping when the ask arrives after the page is already on screen.
 */
export function AskSlot({ ask }: { ask: ReminderAsk | null }) {
  // The banner's shadow is clipped only while the slot grows.
  const [grown, setGrown] = useState(false);
  if (!ask) {
    if (grown) setGrown(false);
    return null;
  }
  return (
    <div className="zorv-ask-slot" data-grown={grown || undefined} onAnimationEnd={(e) => e.target === e.currentTarget && setGrown(true)}>
      <div className="zorv-ask-slot__inner">
        <AskBanner ask={ask} />
      </div>
    </div>
  );
}
