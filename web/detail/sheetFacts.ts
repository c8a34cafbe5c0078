// The facts the detail sheet derives from a fragment and the fragments around it.
import type { Fragment } from "../core/records";
import { clockTime, monthDay } from "../core/text";

const CHANNEL_LABELS: Record<string, string> = {
  hotkey: "速记",
  clipboard: "剪贴板",
  share: "分享",
  voice: "语音速记",
  image: "截图识字",
  link: "链接",
  import: "批量导入",
};

export function channelLabel(channel: string): string {
  return CHANNEL_LABELS[channel] ?? channel;
}

export interface TrailStep {
  name: string;
  detail: string;
  meta: string;
}

export function mergeGroup(fragment: Fragment, all: readonly Fragment[]): Fragment[] {
  const group = fragment.mergeGroupId;
  return group ? all.filter((f) => f.mergeGroupId === group) : [];
}

function classification(f: Fragment): string {
  const tags = f.tags.filter(Boolean);
  if (f.category || f.state !== "ready") {
    const parts = [f.category ?? "", ...tags].filter(Boolean);
    return parts.length ? parts.join("、") : "—";
  }
  const unknown = "判断不出来" + (f.categoryRaw ? `（AI 原话：${f.categoryRaw}）` : "");
  return [unknown, ...tags].join("、");
}

export function processingTrail(f: Fragment, all: readonly Fragment[]): TrailStep[] {
  const steps: TrailStep[] = [
    { name: "落盘", detail: "原文入库，哈希恒定，此后任何流程不再改动它", meta: clockTime(f.ingestedAt) },
  ];
  if (f.mediaType === "voice") steps.push({ name: "转写", detail: "语音异步转文本，原始音频保留", meta: f.modelVersion ?? "" });
  if (f.mediaType === "image") steps.push({ name: "识字", detail: "图片异步提取文字，原图保留", meta: f.modelVersion ?? "" });
  if (f.state === "processing") {
    steps.push({ name: "排队中", detail: "待整理", meta: "" });
  } else {
    const where = f.processLocation === "local" ? "本机处理" : "云端处理";
    steps.push({ name: "嵌入", detail: `生成语义向量 · ${where}`, meta: f.modelVersion ?? "" });
    steps.push({ name: "分类打标", detail: classification(f), meta: f.promptVersion ?? "" });
  }
  if (f.mergeGroupId) {
    const others = mergeGroup(f, all).filter((m) => m.id !== f.id).length;
    steps.push({ name: "合并", detail: `与同语义的 ${others} 条历史碎片聚合，原文全部保留`, meta: "语义去重" });
  }
  return steps;
}

/** Up to three other fragments sharing tags (2 points each) or entities (3 points each), best first. */
export function relatedFragments(f: Fragment, all: readonly Fragment[]): Fragment[] {
  const tags = new Set(f.tags);
  const refs = new Set(f.entityRefs);
  return all
    .filter((o) => o.id !== f.id)
    .map((o, index) => ({
      o,
      index,
      score: 2 * o.tags.filter((t) => tags.has(t)).length + 3 * o.entityRefs.filter((r) => refs.has(r)).length,
    }))
    .filter((s) => s.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, 3)
    .map((s) => s.o);
}

/** What a memo hung from the sheet says: the summary, or the start of the captured line. */
export function memoWhatFor(f: Fragment): string {
  return f.summary || Array.from(f.content).slice(0, 16).join("");
}

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** "2026 年 12月15日 · 09:05" for the sheet's header. */
export function headerStamp(iso: string): string {
  return `${new Date(iso).getFullYear()} 年 ${monthDay(iso)} · ${clockTime(iso)}`;
}

/** Local "YYYY-MM-DD HH:MM". */
export function localDateTime(iso: string): string {
  const d = new Date(iso);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())} ${clockTime(iso)}`;
}

/** Where a queued capture stands, for the sheets' processing rows: it has reached no service yet. */
export function placeholderWhere(status: "rejected" | "waiting" | null): { stored: string; state: string; location: string } {
  return {
    stored: "还没落库 · 只在这台设备上",
    state: status === "rejected" ? "服务器没收下 · 原文在本机" : "还没送到服务器",
    location: "这台设备 · 送到服务器后才会整理",
  };
}
