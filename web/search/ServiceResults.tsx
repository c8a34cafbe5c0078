// What only the service found: the search run again over every line the account holds, shown
// under its own heading, newest first, as the same Result cards.
import { useEffect, useState } from "react";
import { failureMessage } from "../core/api";
import { isOfflineFailure, searchEverywhere } from "../core/archive";
import type { Fragment } from "../core/records";
import { searchHits } from "../core/text";
import { ResultCard } from "../stream/ResultCard";

type Remote =
  | { kind: "loading" }
  | { kind: "done"; hits: { fragment: Fragment; stretch?: string }[] }
  | { kind: "offline" }
  | { kind: "failed"; message: string };

/** The service's hits that the local search did not already show, each with the stretch it matched. */
export function onlyOnService(found: readonly Fragment[], query: string, localIds: ReadonlySet<string>) {
  const fresh = found.filter((f) => !localIds.has(f.id));
  const stretch = new Map(searchHits(query, fresh).map((h) => [h.fragment.id, h.stretch]));
  return fresh.map((fragment) => ({ fragment, stretch: stretch.get(fragment.id) }));
}

export function ServiceResults({
  query,
  run,
  localIds,
  onOpenFragment,
}: {
  query: string;
  /** Moves on with every submission, so the same query submitted again asks again. */
  run: number;
  localIds: ReadonlySet<string>;
  onOpenFragment: (id: string) => void;
}) {
  const [remote, setRemote] = useState<Remote>({ kind: "loading" });
  useEffect(() => {
    let live = true;
    setRemote({ kind: "loading" });
    searchEverywhere(query).then(
      (found) => live && setRemote({ kind: "done", hits: onlyOnService(found, query, localIds) }),
      (failure: unknown) =>
        live && setRemote(isOfflineFailure(failure) ? { kind: "offline" } : { kind: "failed", message: failureMessage(failure) }),
    );
    return () => {
      live = false;
    };
    // localIds belongs to the same submission as run.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, run]);

  return (
    <section className="zorv-search__service" aria-label="服务器上的结果" data-state={remote.kind}>
      <p className="zorv-search__header">
        {remote.kind === "loading" && "正在服务器上找全部记录…"}
        {remote.kind === "done" && `服务器上另找到 ${remote.hits.length} 条 · 覆盖全部记录 · 新的在前`}
        {remote.kind === "offline" && "断网了 · 更早的记录要联网才能找"}
        {remote.kind === "failed" && `服务器没能检索：${remote.message}`}
      </p>
      {remote.kind === "done" && remote.hits.length > 0 && (
        <div className="zorv-search__list">
          {remote.hits.map((hit) => (
            <ResultCard key={hit.fragment.id} fragment={hit.fragment} highlight={hit.stretch} onOpenFragment={onOpenFragment} />
          ))}
        </div>
      )}
    </section>
  );
}
