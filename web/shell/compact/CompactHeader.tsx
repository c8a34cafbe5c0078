import type { ReactNode } from "react";

/** The head of every compact screen: the spaced wordmark, the title, an optional sub-line and control. */
export function CompactHeader({ title, sub, onSky, control }: { title: string; sub?: string; onSky?: boolean; control?: ReactNode }) {
  return (
    <header className="zorv-m-header" data-on-sky={onSky || undefined}>
      <div className="zorv-m-header__text">
        <div className="zorv-m-header__mark" aria-hidden="true">
          M i r e l l e
        </div>
        <h1 className="zorv-m-header__title">{title}</h1>
        {sub && <div className="zorv-m-header__sub">{sub}</div>}
      </div>
      {control}
    </header>
  );
}

/** A centred note where a list has nothing to show. */
export function EmptyNote({ children }: { children: ReactNode }) {
  return <p className="zorv-m-empty">{children}</p>;
}
