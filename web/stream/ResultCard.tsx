// The lighter card of search results and topic member lists.
import type { KeyboardEvent } from "react";
import { clockTime, relativeTime } from "../core/text";
import { FormattedNote, openOnKey, type CardProps } from "./FragmentCard";
import { StateLabel } from "./StateLabel";
import "./cards.css";

export function ResultCard({ fragment, onOpenFragment }: CardProps) {
  const open = () => onOpenFragment(fragment.id);
  return (
    <article
      role="button"
      tabIndex={0}
      onClick={open}
      onKeyDown={(e: KeyboardEvent) => openOnKey(e, open)}
      className="zorv-rcard paper-card card-hover"
      data-fragment-id={fragment.id}
    >
      <div className="zorv-rcard__body">
        {fragment.formatted ? (
          <FormattedNote text={fragment.formatted} className="prose-zorv-paper" />
        ) : (
          <p className="zorv-rcard__text">{fragment.content}</p>
        )}
      </div>
      <div className="zorv-rcard__footer">
        <StateLabel state={fragment.state} id={fragment.id} />
        {fragment.tags.map((tag, i) => (
          <span key={i} className="zorv-chip zorv-chip--result">
            {tag}
          </span>
        ))}
        <span className="zorv-rcard__time">
          {clockTime(fragment.capturedAt)} · {relativeTime(fragment.capturedAt)}
        </span>
      </div>
    </article>
  );
}
