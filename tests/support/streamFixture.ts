// A cache record of many fragments spread over recent days, for the stream benchmark and the
// screenshot run: a mix of formatted notes (with bold key phrases, tones and natures) and plain lines.
import type { Fragment } from "../../web/core/records";

const TOPICS = ["工作", "生活", "读书", "灵感", "健康"];
const TAGS = ["周会", "进度", "咖啡", "跑步", "书单", "电影", "旅行", "家人", "预算", "设计"];
const NATURES = ["待办", "想法", "记录", "问题"];
const TONES = ["犀利", "幽默", "温和", "原味", "克制"];
const LINES = [
  "明天下午三点前把季度预算表发给财务",
  "路过那家咖啡馆，门口的桂花开了",
  "读完《置身事内》第三章，地方债那段值得再看一遍",
  "跑步五公里，配速比上周快了二十秒",
  "给妈妈打电话，问问体检结果",
  "设计评审：首页的留白太多，按钮层级不清楚",
  "想到一个点子：把周报做成每天一句话",
  "周末带孩子去看海，记得带防晒",
];

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

/** `count` fragments, newest first, spread over `days` days ending now. */
export interface FragmentsOptions {
  days?: number;
  now?: number;
  seed?: number;
}

export function makeFragments(count: number, { days = 30, now = Date.now(), seed = 7 }: FragmentsOptions = {}): Fragment[] {
  let s = seed;
  const rand = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];
  const span = days * 86_400_000;
  const times = Array.from({ length: count }, () => now - Math.floor(rand() * span)).sort((a, b) => b - a);
  return times.map((t, i) => {
    const at = new Date(t).toISOString();
    const line = pick(LINES);
    const tags = [pick(TAGS), pick(TAGS)].filter((v, k, a) => a.indexOf(v) === k);
    const formatted = i % 3 !== 2;
    const category = pick(TOPICS);
    const title = line.slice(0, 8);
    return {
      id: `fx-${pad(i)}`,
      content: `${line}（${i}）`,
      contentHash: `h${i}`,
      mediaType: "text",
      capturedAt: at,
      ingestedAt: at,
      channel: i % 5 === 0 ? "clipboard" : "hotkey",
      sourceApp: i % 4 === 0 ? "Safari" : null,
      isTruncated: false,
      state: i % 11 === 0 ? "processing" : i % 13 === 0 ? "archived" : "ready",
      summary: `${title}…`,
      formatted: formatted
        ? `# ${title}\n**${tags[0]}**是这条的重点，**${category}**相关。\n- ${line}\n- 下一步：**跟进**\n- 备注：*${pick(NATURES)}*`
        : null,
      title,
      category,
      tags,
      entityRefs: i % 2 === 0 ? ["e-wang"] : [],
      contextDesc: null,
      mergeGroupId: null,
      processLocation: "local",
      modelVersion: "rule-engine-v1",
      promptVersion: "p1",
      aiGenerated: true,
      deep: formatted ? { title: i % 4 === 0 ? `${category}·${title}` : title, nature: pick(NATURES), style: pick(TONES), memoSuppressed: false } : null,
    };
  });
}

/** The cache record the Main page loads at start, for the account label `email`. */
export function cacheEntry(email: string, count: number, options?: FragmentsOptions): { key: string; value: string } {
  const fragments = makeFragments(count, options);
  return {
    key: `zorv.cache.v1:${email}`,
    value: JSON.stringify({
      savedAt: new Date().toISOString(),
      fragments,
      topics: [],
      folders: [],
      entities: [{ id: "e-wang", displayName: "老王", type: "person", mentionCount: 3, lastMentionAt: fragments[0]?.capturedAt ?? "", aliases: [], pendingMergeCandidates: [] }],
      entityHistories: {},
      insights: [],
      memos: [],
    }),
  };
}
