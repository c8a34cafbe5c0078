import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { fieldReadings, loadDictionary, matchReadings, pinyinQuery, readingsOf, resetReadings, warmReadings } from "./pinyin";
import { searchFragments, searchHits } from "./text";
import { fragment } from "./testkit";

beforeAll(loadDictionary);
beforeEach(resetReadings);

const LONG_LINE = "今天下午和王芳在重庆开会，讨论了明年的预算安排以及各部门的人员调整，会后一起去吃了火锅，味道很好";

describe("pinyin search", () => {
  const list = [
    fragment({ id: "wf", content: "约王芳周五吃饭" }),
    fragment({ id: "cq", content: "下个月去重庆出差" }),
    fragment({ id: "tag", content: "x", tags: ["王芳的事"] }),
    fragment({ id: "latin", content: "wangfang 的邮箱" }),
    fragment({ id: "long", content: LONG_LINE }),
    fragment({ id: "lv", content: "绿色的门" }),
    // Letters never join characters across a non-Chinese one: no row below finds this.
    fragment({ id: "split", content: "王-芳 重 庆" }),
  ];

  it.each([
    { case: "full", q: "wangfang", ids: ["latin", "wf", "tag", "long"], stretch: "王芳" },
    { case: "spaced", q: "wang fang", ids: ["wf", "tag", "long"], stretch: "王芳" },
    { case: "initials", q: "wf", ids: ["wf", "tag", "long"], stretch: "王芳" },
    { case: "mixed", q: "wangf", ids: ["latin", "wf", "tag", "long"], stretch: "王芳" },
    { case: "last syllable typed in part", q: "wangfa", ids: ["latin", "wf", "tag", "long"], stretch: "王芳" },
    { case: "polyphonic, the rarer reading", q: "chongqing", ids: ["cq", "long"], stretch: "重庆" },
    { case: "polyphonic, the other reading", q: "zhongqing", ids: ["cq", "long"], stretch: "重庆" },
    { case: "zh/ch/sh as an initial", q: "chq", ids: ["cq", "long"], stretch: "重庆" },
    { case: "upper case", q: "WangFang", ids: ["wf", "tag", "long"], stretch: "王芳" },
    { case: "ü written v", q: "lvse", ids: ["lv"], stretch: "绿色" },
    { case: "a direct hit and a pinyin hit: the direct one first", q: "wangfang", ids: ["latin", "wf", "tag", "long"], stretch: "wangfang" },
    { case: "single letter: no pinyin hit on a long line", q: "z", ids: [], stretch: null },
    { case: "single letter, spaced", q: " q ", ids: [], stretch: null },
    { case: "a syllable that is not there", q: "wangfeng", ids: [], stretch: null },
    { case: "a Chinese query keeps the plain rule", q: "王芳", ids: ["wf", "tag", "long"], stretch: "王芳" },
  ])("$case: $q", ({ q, ids, stretch }) => {
    const hits = searchHits(q, list);
    expect(hits.map((h) => h.fragment.id)).toEqual(ids);
    if (stretch) expect(hits.map((h) => h.stretch)).toContain(stretch);
    expect(searchFragments(q, list).map((f) => f.id)).toEqual(ids);
  });

  it("reports the stretch that matched, and direct hits as the query itself", () => {
    expect(searchHits("wf", list).map((h) => [h.fragment.id, h.via, h.stretch])).toEqual([
      ["wf", "pinyin", "王芳"],
      ["tag", "pinyin", "王芳"],
      ["long", "pinyin", "王芳"],
    ]);
    expect(searchHits("重庆", list)[0]).toMatchObject({ via: "text", stretch: "重庆" });
  });

  it.each([
    ["wangfang", "wangfang"],
    [" Wang Fang ", "wangfang"],
    ["w", null],
    ["王f", null],
    ["wang-fang", null],
    ["", null],
  ])("pinyinQuery(%j)", (q, letters) => {
    expect(pinyinQuery(q)).toBe(letters);
  });

  it("matches the run of characters, not a mix of runs", () => {
    const field = fieldReadings("王五和芳芳")!;
    expect(matchReadings(field, "wangfang")).toBeNull();
    expect(matchReadings(field, "hefang")).toEqual([2, 4]);
    expect(fieldReadings("only latin")).toBeNull();
  });
});

describe("readings per fragment", () => {
  it("are built once and renewed when a searched text changes", () => {
    const f = fragment({ id: "r", content: "王芳" });
    const first = readingsOf(f);
    expect(readingsOf(f)).toBe(first);
    f.content = "重庆";
    expect(searchFragments("chongqing", [f]).map((x) => x.id)).toEqual(["r"]);
    expect(searchFragments("wangfang", [f])).toEqual([]);
    f.tags = ["王芳"];
    expect(searchFragments("wf", [f]).map((x) => x.id)).toEqual(["r"]);
  });

  it("warming forgets fragments that left the list", () => {
    const a = fragment({ id: "gone", content: "王芳" });
    const b = fragment({ id: "stays", content: "重庆" });
    warmReadings([a, b]);
    const [old, kept] = [readingsOf(a), readingsOf(b)];
    warmReadings([b]);
    expect(readingsOf(b)).toBe(kept);
    expect(readingsOf(a)).not.toBe(old);
  });
});
