import { describe, expect, it } from "vitest";
import type { Fragment } from "../core/records";
import { channelLabel, memoWhatFor, processingTrail, relatedFragments } from "./sheetFacts";

let n = 0;
const frag = (over: Partial<Fragment> = {}): Fragment => ({
  id: `f${++n}`,
  content: "内容",
  contentHash: "h",
  mediaType: "text",
  capturedAt: "2026-03-05T01:05:00.000Z",
  ingestedAt: "2026-03-05T01:06:00.000Z",
  channel: "hotkey",
  isTruncated: false,
  state: "ready",
  tags: [],
  entityRefs: [],
  processLocation: "local",
  aiGenerated: false,
  ...over,
});

const trail = (f: Fragment, all: Fragment[] = [f]) => processingTrail(f, all).map((s) => [s.name, s.detail, s.meta]);

describe("processing trail", () => {
  it("a fragment still in the Outbox: 落盘 then 排队中", () => {
    const f = frag({ id: "local-c1", state: "processing", processLocation: "cloud" });
    expect(trail(f).map(([name, detail]) => [name, detail])).toEqual([
      ["落盘", "原文入库，哈希恒定，此后任何流程不再改动它"],
      ["排队中", "待整理"],
    ]);
  });

  it.each<[string, Partial<Fragment>, string]>([
    ["category and tags", { category: "工作", tags: ["周会", "", "进度"] }, "工作、周会、进度"],
    ["archived without tags or category", { state: "archived" }, "—"],
    ["ready without a category", { tags: ["a"] }, "判断不出来、a"],
    ["ready without a category, with the raw answer", { categoryRaw: "其他?" }, "判断不出来（AI 原话：其他?）"],
  ])("分类打标 detail: %s", (_n, over, detail) => {
    const step = processingTrail(frag(over), []).find((s) => s.name === "分类打标");
    expect(step?.detail).toBe(detail);
  });

  it("names the place and versions, skips empty metas, adds media and merge steps", () => {
    const f = frag({ mediaType: "voice", modelVersion: "rule-engine-v1", promptVersion: null, processLocation: "cloud", mergeGroupId: "g" });
    const steps = trail(f, [f]);
    expect(steps.map((s) => s[0])).toEqual(["落盘", "转写", "嵌入", "分类打标", "合并"]);
    expect(steps[2]).toEqual(["嵌入", "生成语义向量 · 云端处理", "rule-engine-v1"]);
    expect(steps[3][2]).toBe("");
    expect(steps[4]).toEqual(["合并", "与同语义的 0 条历史碎片聚合，原文全部保留", "语义去重"]);
    const image = trail(frag({ mediaType: "image", modelVersion: "m" }));
    expect(image[1]).toEqual(["识字", "图片异步提取文字，原图保留", "m"]);
  });

  it("counts the other members of the merge group", () => {
    const a = frag({ mergeGroupId: "g" });
    const all = [a, frag({ mergeGroupId: "g" }), frag({ mergeGroupId: "g" }), frag({ mergeGroupId: "h" })];
    expect(trail(a, all).at(-1)?.[1]).toBe("与同语义的 2 条历史碎片聚合，原文全部保留");
  });
});

describe("related fragments", () => {
  it("scores shared tags 2 and shared entities 3, best first, ties in list order, at most three", () => {
    const me = frag({ tags: ["a", "b"], entityRefs: ["e1"] });
    const twoTags = frag({ id: "twoTags", tags: ["a", "b"] });
    const tagAndEntity = frag({ id: "tagAndEntity", tags: ["a"], entityRefs: ["e1"] });
    const oneTagEarly = frag({ id: "oneTagEarly", tags: ["b"] });
    const oneTagLate = frag({ id: "oneTagLate", tags: ["a"] });
    const none = frag({ id: "none", tags: ["z"] });
    const all = [me, oneTagEarly, none, twoTags, oneTagLate, tagAndEntity];
    expect(relatedFragments(me, all).map((f) => f.id)).toEqual(["tagAndEntity", "twoTags", "oneTagEarly"]);
  });
});

describe("small texts", () => {
  it.each([
    ["hotkey", "速记"],
    ["clipboard", "剪贴板"],
    ["share", "分享"],
    ["voice", "语音速记"],
    ["image", "截图识字"],
    ["link", "链接"],
    ["import", "批量导入"],
    ["carrier-pigeon", "carrier-pigeon"],
  ])("channel %s → %s", (channel, label) => {
    expect(channelLabel(channel)).toBe(label);
  });

  it("a memo says the summary, else the first 16 characters", () => {
    expect(memoWhatFor(frag({ summary: "摘要" }))).toBe("摘要");
    expect(memoWhatFor(frag({ content: "一二三四五六七八九十一二三四五六七八" }))).toBe("一二三四五六七八九十一二三四五六");
  });
});
