// The card of a Day board: a formatted note with heading and key phrases, or the plain captured line.
import { memo, useLayoutEffect, useMemo, useRef, type KeyboardEvent } from "react";
import { entities, type Fragment } from "../core/records";
import { clockTime, noteToHtml } from "../core/text";
import { channelLabel } from "../detail/sheetFacts";
import { cardFace, noteBelowHeading, splitTitle } from "./cardFace";
import { markStretch } from "./highlight";
import { StateLabel } from "./StateLabel";
import "./cards.css";

export interface CardProps {
  fragment: Fragment;
  /** Called with the fragment's id when the card is clicked. */
  onOpenFragment: (id: string) => void;
}

export function openOnKey(e: KeyboardEvent, open: () => void) {
  if (e.key === "Enter" || e.key === " ") {
    e.preventDefault();
    open();
  }
}

/** noteToHtml escapes every line before it adds its own few elements, so its output is safe markup. */
export function FormattedNote({ text, className, highlight }: { text: string; className: string; highlight?: string }) {
  const html = useMemo(() => noteToHtml(text), [text]);
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (ref.current) markStretch(ref.current, highlight);
  }, [html, highlight]);
  // Keyed by the stretch: a new one starts again from the formatter's own HTML.
  return <div key={highlight ?? ""} ref={ref} className={className} dangerouslySetInnerHTML={{ __html: html }} />;
}

function Heading({ heading, deepTitle }: { heading: string; deepTitle: string | undefined }) {
  const split = heading && heading === deepTitle ? splitTitle(heading) : null;
  return (
    <h3 className="zorv-fcard__heading">
      {split ? (
        <>
          {split[0]}
          <span className="zorv-fcard__heading-dot">·</span>
          {split[1]}
        </>
      ) : (
        heading
      )}
    </h3>
  );
}

function CardFooter({ fragment }: { fragment: Fragment }) {
  return (
    <div className="zorv-fcard__footer">
      <StateLabel state={fragment.state} id={fragment.id} />
      <span className="zorv-fcard__chips">
        {fragment.deep?.nature && <span className="zorv-chip zorv-chip--nature">{fragment.deep.nature}</span>}
        {fragment.tags.slice(0, 3).map((tag, i) => (
          <span key={i} className="zorv-chip">
            {tag}
          </span>
        ))}
      </span>
      <span className="zorv-fcard__origin">
        {fragment.sourceApp || channelLabel(fragment.channel)} · {clockTime(fragment.capturedAt)}
      </span>
    </div>
  );
}

export function FragmentCard({ fragment, onOpenFragment }: CardProps & { version?: number }) {
  const open = () => onOpenFragment(fragment.id);
  const common = {
    role: "button",
    tabIndex: 0,
    onClick: open,
    onKeyDown: (e: KeyboardEvent) => openOnKey(e, open),
    "data-fragment-id": fragment.id,
  };
  if (!fragment.formatted) {
    return (
      <article {...common} className="zorv-fcard zorv-fcard--plain liquid-glass card-hover" data-variant="plain">
        <p className="zorv-fcard__text">{fragment.content}</p>
        <CardFooter fragment={fragment} />
      </article>
    );
  }
  const face = cardFace(fragment, entities);
  return (
    <article {...common} className="zorv-fcard zorv-fcard--formatted liquid-glass card-hover" data-variant="formatted">
      <div className="zorv-fcard__main">
        <Heading heading={face.heading} deepTitle={fragment.deep?.title} />
        <div className="zorv-fcard__rule" />
        <div className="zorv-fcard__body" data-tone={face.tone ?? undefined}>
          <FormattedNote text={noteBelowHeading(fragment.formatted, face.heading)} className="prose-zorv-card" />
        </div>
        <CardFooter fragment={fragment} />
      </div>
      {face.keyPhrases.length > 0 && (
        <ul className="zorv-fcard__side" aria-label="要点">
          {face.keyPhrases.map((p, i) => (
            <li key={i} className="zorv-fcard__phrase" style={{ listStyle: "none" }}>
              {p}
            </li>
          ))}
        </ul>
      )}
    </article>
  );
}

/**
 * A Fragment card that skips redrawing while its record, callback and the collections' version stay
 * the same: records change in place, so the version is what tells a changed record apart.
 */
export const BoardCard = memo(FragmentCard);
