// The quiet line that offers a new build. It never reloads by itself: the page may hold a line
// being typed, so only the user's own tap loads the new build.
import { useSyncExternalStore } from "react";
import { reloadIntoNewBuild } from "./register";
import { subscribeUpdate, updateReady } from "./updates";
import "./updateLine.css";

export function UpdateLine() {
  const ready = useSyncExternalStore(subscribeUpdate, updateReady);
  if (!ready) return null;
  return (
    <div className="mirelle-update" role="status">
      <span>有新版本了</span>
      <button type="button" className="mirelle-update__reload" onClick={reloadIntoNewBuild}>
        重新载入
      </button>
    </div>
  );
}
