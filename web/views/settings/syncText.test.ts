import { describe, expect, it } from "vitest";
import { syncStatusText } from "./syncText";

const NOW = Date.parse("2026-12-15T10:00:00.000Z");
const ago = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

describe("sync status text", () => {
  it.each([
    ["no state", null, "还没有同步记录。"],
    ["ok just now", { at: ago(0.2), ok: true }, "上次同步：刚刚。当前显示的是服务器上的数据。"],
    ["ok minutes ago", { at: ago(12), ok: true }, "上次同步：12 分钟前。当前显示的是服务器上的数据。"],
    ["ok hours ago", { at: ago(180), ok: true }, "上次同步：3 小时前。当前显示的是服务器上的数据。"],
    ["ok days ago", { at: ago(2 * 1440), ok: true }, "上次同步：2 天前。当前显示的是服务器上的数据。"],
    [
      "failed with a message",
      { at: ago(1), ok: false, error: "HTTP 502" },
      "上次同步失败（HTTP 502），正在后台自动重试；这期间看到的是本机缓存。",
    ],
    ["failed with an empty message", { at: ago(1), ok: false, error: "" }, "上次同步失败（网络不通），正在后台自动重试；这期间看到的是本机缓存。"],
    ["failed without a message", { at: ago(1), ok: false }, "上次同步失败（网络不通），正在后台自动重试；这期间看到的是本机缓存。"],
  ])("%s", (_, state, text) => {
    expect(syncStatusText(state, NOW)).toBe(text);
  });

  it.each([
    ["restarting", "本机服务没有运行，正在重新启动…这期间看到的是本机缓存。"],
    ["stopped", "本机服务已停止运行，退出 Mirelle 再打开就会重新启动它。这期间看到的是本机缓存。"],
    ["running", "上次同步：刚刚。当前显示的是服务器上的数据。"],
  ] as const)("names the local service while the shell says it is %s", (localService, text) => {
    expect(syncStatusText({ at: ago(0.2), ok: true }, NOW, localService)).toBe(text);
  });
});
