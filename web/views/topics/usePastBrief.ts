// The brief of a past week, fetched whenever the topic or week changes and asked again every
// 10 s while the service is still writing it. A newer selection drops late answers.
import { useEffect, useState } from "react";
import { fetchTopicBrief } from "../../core/api";
import type { PastBrief } from "./topicRules";

export const BRIEF_RETRY_MS = 10_000;

export function usePastBrief(topicId: string | null, week: string, isCurrent: boolean): PastBrief | null {
  const [past, setPast] = useState<PastBrief | null>(null);
  useEffect(() => {
    setPast(null);
    if (!topicId || isCurrent) return;
    let live = true;
    let timer = 0;
    const ask = () => {
      fetchTopicBrief(topicId, week).then(
        (answer) => {
          if (!live) return;
          setPast({ week, brief: answer.brief ?? null, pending: !!answer.pending });
          if (answer.pending) timer = window.setTimeout(ask, BRIEF_RETRY_MS);
        },
        () => {},
      );
    };
    ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [topicId, week, isCurrent]);
  return past;
}
