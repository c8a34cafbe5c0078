import { describe, expect, it } from "vitest";
import type { OutboxItem } from "../../core/outbox";
import { failureInWords, outboxRow } from "./outboxRows";

const item = (over: Partial<OutboxItem> = {}): OutboxItem => ({
  clientId: "c1", content: "周五交房租", capturedAt: new Date(2026, 11, 15, 9, 5).toISOString(), email: "a@b.cn", tries: 0, ...over,
});
const now = new Date(2026, 11, 15, 9, 35);
const none = { unsaved: new Set<string>(), sending: null };

describe("Outbox rows", () => {
  it.each([
    {
      state: "waiting", item: item(), facts: none,
      reason: "等着发送", tries: "还没发送过", actions: ["retry", "delete"],
    },
    {
      state: "failed", item: item({ tries: 2, lastError: "Failed to fetch" }), facts: none,
      reason: "连不上服务器，联网后会自动补发", tries: "已试 2 次", actions: ["retry", "delete"],
    },
    {
      state: "refused", item: item({ tries: 1, lastError: "内容太长了", rejected: "内容太长了" }), facts: none,
      reason: "服务器没收下：内容太长了。原文在本机", tries: "已试 1 次", actions: ["resubmit", "delete"],
    },
    {
      state: "memory-only", item: item({ tries: 1, lastError: "HTTP 503" }), facts: { unsaved: new Set(["c1"]), sending: null },
      reason: "本机存储已满，这条只在这个页面里，先别关闭或刷新；服务器出了问题（503），稍后会自动再试", tries: "已试 1 次", actions: ["retry", "delete"],
    },
    {
      state: "memory-only", item: item(), facts: { unsaved: new Set(["c1"]), sending: null },
      reason: "本机存储已满，这条只在这个页面里，先别关闭或刷新", tries: "还没发送过", actions: ["retry", "delete"],
    },
    {
      state: "sending", item: item({ tries: 3, lastError: "HTTP 500", rejected: undefined }), facts: { unsaved: new Set<string>(), sending: "c1" },
      reason: "正在发送…", tries: "已试 3 次", actions: [],
    },
    {
      state: "sending", item: item(), facts: { unsaved: new Set<string>(), sending: "c1", sendingSince: now.getTime() - 4999 },
      reason: "正在发送…", tries: "还没发送过", actions: [],
    },
    {
      state: "sending", item: item(), facts: { unsaved: new Set<string>(), sending: "c1", sendingSince: now.getTime() - 5000 },
      reason: "发得有点久，还在等服务器回答…", tries: "还没发送过", actions: [],
    },
    {
      state: "failed", item: item({ tries: 1, lastError: "连接超时，请检查网络后重试" }), facts: none,
      reason: "连接超时，稍后会自动再试", tries: "已试 1 次", actions: ["retry", "delete"],
    },
    {
      state: "failed", item: item({ tries: 1, lastError: "网络不通" }), facts: none,
      reason: "连不上服务器，联网后会自动补发", tries: "已试 1 次", actions: ["retry", "delete"],
    },
  ])("$state: $reason", ({ state, item: it_, facts, reason, tries, actions }) => {
    const row = outboxRow(it_, facts, now);
    expect(row).toEqual({ clientId: "c1", text: "周五交房租", state, captured: "12月15日 09:05 · 30 分钟前", tries, reason, actions });
  });

  it.each([
    ["Failed to fetch", "连不上服务器，联网后会自动补发"],
    ["Load failed", "连不上服务器，联网后会自动补发"],
    ["连接超时，请检查网络后重试", "连接超时，稍后会自动再试"],
    ["未登录", "没登录（或登录过期了），登录后自动补发"],
    ["HTTP 401", "没登录（或登录过期了），登录后自动补发"],
    ["HTTP 429", "服务器太忙，稍后会自动再试"],
    ["HTTP 408", "服务器太忙，稍后会自动再试"],
    ["HTTP 502", "服务器出了问题（502），稍后会自动再试"],
    ["HTTP 422", "服务器没收下（422）"],
    ["HTTP 200", "服务器的回答不完整，稍后会自动再试"],
    ["请先登录", "请先登录"],
    ["", ""],
  ])("failureInWords(%j)", (error, words) => {
    expect(failureInWords(error)).toBe(words);
  });

  it.each([
    ["Failed to fetch", "restarting", "本机服务没有运行，正在重新启动…"],
    ["Failed to fetch", "stopped", "本机服务已停止运行，退出 Mirelle 再打开就会重新启动它"],
    ["Failed to fetch", "running", "连不上服务器，联网后会自动补发"],
    ["Failed to fetch", "none", "连不上服务器，联网后会自动补发"],
    // A failure the service itself answered is not the local service being down.
    ["HTTP 502", "restarting", "服务器出了问题（502），稍后会自动再试"],
  ] as const)("failureInWords(%j) while the local service is %s", (error, localService, words) => {
    expect(failureInWords(error, localService)).toBe(words);
    expect(outboxRow(item({ tries: 1, lastError: error }), { ...none, localService }, now).reason).toBe(words);
  });
});
