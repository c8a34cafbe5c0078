// The sync row's sentence, from the stored SyncState.
import type { SyncState } from "../../core/sync";
import { relativeTime } from "../../core/text";
import { localServiceDownText, type LocalServiceState } from "../../core/localService";

export function syncStatusText(state: SyncState | null, now: Date | number = Date.now(), localService: LocalServiceState = "none"): string {
  // The last pull may well have worked; what matters now is that nothing can be sent or pulled.
  const down = localServiceDownText(localService);
  if (down) return `${down}${down.endsWith("…") ? "" : "。"}这期间看到的是本机缓存。`;
  if (!state) return "还没有同步记录。";
  if (state.ok) return `上次同步：${relativeTime(state.at, now)}。当前显示的是服务器上的数据。`;
  return `上次同步失败（${state.error || "网络不通"}），正在后台自动重试；这期间看到的是本机缓存。`;
}
