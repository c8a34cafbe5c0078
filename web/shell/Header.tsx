import { useEffect, useState } from "react";
import { currentPhaseWord } from "../theme/time";
import { CLOCK_TICK_MS, clockText } from "./clock";
import type { ScreenId } from "./screens";

export function Header({ navigate }: { navigate(id: ScreenId): void }) {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <header className="zorv-header">
      <time className="zorv-clock">{clockText(now)}</time>
      <span className="zorv-header-rule" aria-hidden="true" />
      <span className="zorv-phase">此刻 · {currentPhaseWord(now)}</span>
      <span className="zorv-header-end">
        <button type="button" className="zorv-search-link" onClick={() => navigate("search")}>
          检索 <span className="zorv-kbd">Cmd K</span>
        </button>
        <button type="button" className="zorv-settings-pill" onClick={() => navigate("settings")}>
          设置
        </button>
      </span>
    </header>
  );
}
