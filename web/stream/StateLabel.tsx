import { localStatus } from "../core/outbox";
import "./cards.css";

type Dot = "pending" | "ready" | "stored" | "none";

export function stateLabelOf(state: string, id: string): { dot: Dot; text: string; seal: boolean } {
  const local = localStatus(id);
  if (local === "rejected") return { dot: "pending", text: "服务器没收下 · 原文在本机", seal: true };
  if (local === "waiting") return { dot: "pending", text: "还没送到服务器", seal: true };
  if (state === "processing") return { dot: "pending", text: "整理中 · 稍后自动更新", seal: true };
  if (state === "ready") return { dot: "ready", text: "已就绪", seal: false };
  if (state === "archived") return { dot: "none", text: "已归档 · 仍可检索", seal: false };
  return { dot: "stored", text: "待整理", seal: false };
}

export function StateLabel({ state, id }: { state: string; id: string }) {
  const { dot, text, seal } = stateLabelOf(state, id);
  return (
    <span className="zorv-state" data-tone={seal ? "seal" : undefined} data-testid="state-label">
      {dot !== "none" && <span className="zorv-dot" data-dot={dot} aria-hidden="true" />}
      {text}
    </span>
  );
}
