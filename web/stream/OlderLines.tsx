// The stream's lower edge: reaching it reads the page before the oldest line shown from the
// service; offline the stream ends there with a quiet line saying why.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { loadOlder, olderStream, retryOlder, subscribeOlder, type OlderStream } from "../core/archive";
import { env } from "../core/env";
import { watchViewport } from "./viewport";

/** How far below the window the edge may still be when the next page is asked for. */
const AHEAD_PX = 1200;
/** After a page that got no answer, reaching the edge again asks again once this much time passed. */
const ASK_AGAIN_MS = 5000;

export function useOlderStream(): OlderStream {
  return useSyncExternalStore(subscribeOlder, olderStream);
}

export function olderLineText(s: OlderStream): string | null {
  if (s.loading) return "正在从服务器取更早的记录…";
  if (s.offline) return "更早的记录在服务器上，联网后往下翻就能接着看";
  if (s.failure) return `更早的记录没取到：${s.failure}`;
  if (s.exhausted) return "再往前就没有了 · 最早的一条就在上面";
  return null;
}

export function OlderLines({ shown }: { shown: boolean }) {
  const state = useOlderStream();
  const edge = useRef<HTMLDivElement>(null);
  const offlineSince = useRef(0);
  if (!state.offline) offlineSince.current = 0;
  else if (offlineSince.current === 0) offlineSince.current = Date.now();

  useEffect(() => {
    if (!shown) return;
    const look = () => {
      const el = edge.current;
      const s = olderStream();
      if (!el || s.loading || s.exhausted || s.failure) return;
      if (el.getBoundingClientRect().top >= window.innerHeight + AHEAD_PX) return;
      if (!s.offline) void loadOlder();
      else if (offlineSince.current && Date.now() - offlineSince.current > ASK_AGAIN_MS) void retryOlder();
    };
    const off = watchViewport(look);
    // Boards above the edge settle their heights after they are drawn, which can bring the edge
    // into view with no scroll at all (a stream held at its very bottom never scrolls again).
    const seen = typeof IntersectionObserver === "undefined" ? null : new IntersectionObserver(look);
    if (seen && edge.current) seen.observe(edge.current);
    // A page that arrives short of the window's height asks for the next one at once.
    const offState = subscribeOlder(() => env.afterNextFrame(look));
    look();
    const online = () => void retryOlder();
    window.addEventListener("online", online);
    return () => {
      off();
      seen?.disconnect();
      offState();
      window.removeEventListener("online", online);
    };
  }, [shown]);

  if (!shown) return null;
  const text = olderLineText(state);
  return (
    <div ref={edge} className="zorv-older" data-state={state.offline ? "offline" : state.loading ? "loading" : state.exhausted ? "end" : undefined}>
      {text && (
        <p className="zorv-older__line" role="status">
          {text}
          {state.failure && (
            <>
              {" "}
              <button type="button" className="zorv-textbutton" onClick={() => void retryOlder()}>
                再试一次
              </button>
            </>
          )}
        </p>
      )}
    </div>
  );
}
