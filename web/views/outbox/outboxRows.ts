// What one row of the Outbox view says about a queued capture: pure rules over an OutboxItem.
import type { OutboxItem } from "../../core/outbox";
import { NETWORK_MESSAGE, TIMEOUT_MESSAGE } from "../../core/api";
import { isSlow } from "./slowSending";
import { clockTime, monthDay, relativeTime } from "../../core/text";
import { localServiceDownText, type LocalServiceState } from "../../core/localService";

export type RowState = "sending" | "refused" | "memory-only" | "failed" | "waiting";

export interface OutboxRow {
  clientId: string;
  text: string;
  state: RowState;
  /** "12月15日 09:30 · 5 分钟前" */
  captured: string;
  /** "已试 2 次", or "还没发送过". */
  tries: string;
  /** Why it is still here, in the user's words. */
  reason: string;
  actions: Array<"retry" | "resubmit" | "delete">;
}

const CJK = /\p{Script=Han}/u;
export const SLOW_REASON = "发得有点久，还在等服务器回答…";

/**
 * The last failure of an item in the user's words; the service's own (Chinese) texts stay as they are.
 * While the shell says the local service is down, a connection that failed is blamed on that.
 */
export function failureInWords(lastError: string | undefined, localService: LocalServiceState = "none"): string {
  const error = (lastError ?? "").trim();
  if (!error) return "";
  if (error === TIMEOUT_MESSAGE) return "连接超时，稍后会自动再试";
  if (error === NETWORK_MESSAGE) return localServiceDownText(localService) ?? "连不上服务器，联网后会自动补发";
  if (error === "未登录" || error === "HTTP 401") return "没登录（或登录过期了），登录后自动补发";
  const http = /^HTTP (\d{3})$/.exec(error);
  if (http) {
    const status = Number(http[1]);
    if (status === 408 || status === 429) return "服务器太忙，稍后会自动再试";
    if (status >= 500) return `服务器出了问题（${status}），稍后会自动再试`;
    if (status >= 400) return `服务器没收下（${status}）`;
    return "服务器的回答不完整，稍后会自动再试";
  }
  if (CJK.test(error)) return error;
  // What the browser says about a refused or broken connection ("Failed to fetch", "Load failed" …).
  return localServiceDownText(localService) ?? "连不上服务器，联网后会自动补发";
}

export function outboxRow(
  item: OutboxItem,
  facts: { unsaved: ReadonlySet<string>; sending: string | null; sendingSince?: number | null; localService?: LocalServiceState },
  now: Date = new Date(),
): OutboxRow {
  const state: RowState =
    facts.sending === item.clientId
      ? "sending"
      : item.rejected !== undefined
        ? "refused"
        : facts.unsaved.has(item.clientId)
          ? "memory-only"
          : item.tries > 0 || item.lastError
            ? "failed"
            : "waiting";
  const failure = failureInWords(item.lastError, facts.localService);
  const reason = {
    sending: isSlow(facts.sendingSince ?? null, now.getTime()) ? SLOW_REASON : "正在发送…",
    refused: `服务器没收下：${item.rejected || "没有说明原因"}。原文在本机`,
    "memory-only": `本机存储已满，这条只在这个页面里，先别关闭或刷新${failure ? `；${failure}` : ""}`,
    failed: failure || "上次没有送到，稍后会自动再试",
    waiting: "等着发送",
  }[state];
  const tries = item.tries > 0 ? `已试 ${item.tries} 次` : "还没发送过";
  const captured = Number.isNaN(Date.parse(item.capturedAt))
    ? ""
    : `${monthDay(item.capturedAt)} ${clockTime(item.capturedAt)} · ${relativeTime(item.capturedAt, now)}`;
  const actions: OutboxRow["actions"] = state === "sending" ? [] : state === "refused" ? ["resubmit", "delete"] : ["retry", "delete"];
  return { clientId: item.clientId, text: item.content, state, captured, tries, reason, actions };
}
