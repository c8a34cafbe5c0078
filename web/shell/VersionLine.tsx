import { useEffect, useState } from "react";
import { APP_VERSION, BUILT_AT, fetchAppVersion } from "../core/api";
import { env } from "../core/env";
import { versionCheckOf, type VersionCheck } from "./clock";

/** "v<version> · <build stamp>", then " · 最新" or " · 有新版本" once the service has answered. */
export function VersionLine() {
  const [check, setCheck] = useState<VersionCheck>("pending");
  useEffect(() => {
    let live = true;
    // Asked once the first board is on screen: the page's first request costs the engine several
    // milliseconds of setting up, which the first frame need not wait for.
    env.afterNextFrame(() => {
      if (live) void fetchAppVersion().then((answer) => live && setCheck(versionCheckOf(answer, BUILT_AT)));
    });
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="zorv-version" data-check={check}>
      v{APP_VERSION} · {BUILT_AT}
      {check !== "pending" && " "}
      {check === "latest" && <span className="zorv-version-ok">· 最新</span>}
      {check === "newer" && <span className="zorv-version-new">· 有新版本</span>}
    </div>
  );
}
