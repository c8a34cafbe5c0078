import { describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { fragment } from "../core/testkit";
import { cardFace, noteBelowHeading, splitTitle } from "./cardFace";
import { FragmentCard } from "./FragmentCard";
import type { Fragment } from "../core/records";

const frag = (over: Partial<Fragment>): Fragment =>
  ({ id: "f1", content: "x", tags: [], entityRefs: [], state: "ready", capturedAt: "2026-01-01T00:00:00.000Z", ...over }) as Fragment;
const entities = [{ id: "e1", displayName: "老王" }];

describe("card face", () => {
  it.each<[string, Partial<Fragment>, string[]]>([
    ["bold runs in order, trimmed", { formatted: "**甲** 和 ** 乙 ** 还有 **丙**" }, ["甲", "乙", "丙"]],
    ["duplicates keep the first, empties dropped", { formatted: "**甲**，**甲**，** **，**乙**" }, ["甲", "乙"]],
    ["at most four", { formatted: "**a** **b** **c** **d** **e**" }, ["a", "b", "c", "d"]],
    ["the heading and the entity name are not repeated", { formatted: "**标题** **老王** **事**", deep: { title: "标题" } as Fragment["deep"], entityRefs: ["e1"] }, ["事"]],
    ["a plain tone has no side column", { formatted: "**甲**", deep: { title: "t", style: "幽默" } as Fragment["deep"] }, []],
    ["温和 and 原味 are plain tones too", { formatted: "**甲**", deep: { title: "t", style: "温和" } as Fragment["deep"] }, []],
    ["another tone keeps the column", { formatted: "**甲**", deep: { title: "t", style: "犀利" } as Fragment["deep"] }, ["甲"]],
    ["without formatted text there are none", { content: "**甲**" }, []],
  ])("key phrases: %s", (_name, over, phrases) => {
    expect(cardFace(frag(over), entities).keyPhrases).toEqual(phrases);
  });

  it.each<[string, Partial<Fragment>, string]>([
    ["deep title first", { deep: { title: "深" } as Fragment["deep"], entityRefs: ["e1"], title: "题", category: "类" }, "深"],
    ["then the first entity", { entityRefs: ["e1"], title: "题", category: "类" }, "老王"],
    ["unknown entity skipped", { entityRefs: ["nope"], title: "题" }, "题"],
    ["then the category", { category: "类" }, "类"],
    ["else empty", {}, ""],
  ])("heading: %s", (_name, over, heading) => {
    expect(cardFace(frag(over), entities).heading).toBe(heading);
  });

  it.each<[string, [string, string] | null]>([
    ["周报·第三版", ["周报", "第三版"]],
    ["·开头的标题", null],
    ["没有点", null],
    ["a·b·c", ["a", "b·c"]],
  ])("title split of %s", (title, parts) => {
    expect(splitTitle(title)).toEqual(parts);
  });
});

describe("the note under a card's heading", () => {
  const built = "# 周五前交方案\n- 周五前交方案\n- 先和张总对一下预算\n- 再约王磊看稿";
  it.each([
    ["the rule engine's note of a multi-line capture", built, "周五前交方案", "- 先和张总对一下预算\n- 再约王磊看稿"],
    ["a heading shown by an entity name keeps the note's own heading", built, "张总", "# 周五前交方案\n- 先和张总对一下预算\n- 再约王磊看稿"],
    ["a different first item stays", "# 周会\n- 定了上线日期\n- 下周演示", "周会", "- 定了上线日期\n- 下周演示"],
    ["a truncated heading does not eat a longer item", "# 一二三四五六七八九十甲乙丙丁戊…\n- 一二三四五六七八九十甲乙丙丁戊己庚\n- 第二句", "一二三四五六七八九十甲乙丙丁戊…", "- 一二三四五六七八九十甲乙丙丁戊己庚\n- 第二句"],
    ["a lone item is never dropped", "# 记一下\n- 记一下", "记一下", "- 记一下"],
    ["no heading at all", "- 甲\n- 乙", "", "- 甲\n- 乙"],
  ])("%s", (_, formatted, heading, note) => {
    expect(noteBelowHeading(formatted, heading)).toBe(note);
  });

  it("a multi-line capture's card says its first line once", () => {
    const f = fragment({ title: "周五前交方案", content: "周五前交方案\n先和张总对一下预算\n再约王磊看稿", formatted: built });
    render(<FragmentCard fragment={f} onOpenFragment={() => {}} />);
    const card = document.querySelector("[data-fragment-id]")!;
    expect(card.textContent!.split("周五前交方案").length - 1).toBe(1);
    cleanup();
  });
});
