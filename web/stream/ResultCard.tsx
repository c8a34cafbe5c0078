// The lighter card of search results and topic member lists.
import type { KeyboardEvent } from "react";
import { clockTime, relativeTime } from "../core/text";
import { FormattedNote, openOnKey, type CardProps } from "./FragmentCard";
import { Highlighted } from "./highlight";
import { StateLabel } from "./StateLabel";
import "./cards.css";

/** `highlight`: the stretch a search matched, marked wherever the card shows it. */
export function ResultCard({ fragment, onOpenFragment, highlight }: CardProps & { highlight?: string }) {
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
          <FormattedNote text={fragment.formatted} className="prose-zorv-paper" highlight={highlight} />
        ) : (
          <p className="zorv-rcard__text">
            <Highlighted text={fragment.content} stretch={highlight} />
          </p>
        )}
      </div>
      <div className="zorv-rcard__footer">
        <StateLabel state={fragment.state} id={fragment.id} />
        {fragment.tags.map((tag, i) => (
          <span key={i} className="zorv-chip zorv-chip--result">
            <Highlighted text={tag} stretch={highlight} />
          </span>
        ))}
        <span className="zorv-rcard__time">
          {clockTime(fragment.capturedAt)} · {relativeTime(fragment.capturedAt)}
        </span>
      </div>
    </article>
  );
}
