// A fragment on the compact stream and the compact screens: the hour strip, chips and three lines.
import { memo } from "react";
import type { Fragment } from "../../core/records";
import { clockTime, noteToPlain } from "../../core/text";
import { openOnKey } from "../../stream/FragmentCard";
import { stripBackgroundAt } from "./hourStrip";

interface Props {
  fragment: Fragment;
  onOpenFragment(id: string): void;
  /** Records change in place; a new version tells the card to draw again. */
  version?: number;
}

function Card({ fragment: f, onOpenFragment }: Props) {
  const open = () => onOpenFragment(f.id);
  const chip = f.category || (f.state === "ready" ? "判断不出来" : null);
  const tags = f.tags.slice(0, 2);
  const pending = f.state === "processing";
  return (
    <article
      role="button"
      tabIndex={0}
      className="zorv-m-card"
      data-fragment-id={f.id}
      onClick={open}
      onKeyDown={(e) => openOnKey(e, open)}
    >
      <div className="zorv-m-card__strip" style={{ backgroundImage: stripBackgroundAt(f.capturedAt) }}>
        <span className="zorv-m-card__time">{clockTime(f.capturedAt)}</span>
      </div>
      <div className="zorv-m-card__body">
        {(chip || tags.length > 0 || pending) && (
          <div className="zorv-m-card__chips">
            {chip && <span className="zorv-m-chip">{chip}</span>}
            {tags.map((t, i) => (
              <span key={i} className="zorv-m-card__tag">
                {t}
              </span>
            ))}
            {pending && (
              <span className="zorv-m-card__pending">
                <span className="zorv-dot" data-dot="pending" aria-hidden="true" />
                待整理
              </span>
            )}
          </div>
        )}
        <p className="zorv-m-card__text">{f.formatted ? noteToPlain(f.formatted) : f.content}</p>
      </div>
    </article>
  );
}

export const CompactCard = memo(Card);
