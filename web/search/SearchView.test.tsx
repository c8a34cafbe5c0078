import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { freshCore, fragment, scriptedFetch } from "../core/testkit";
import { whenSearchReady } from "../core/pinyin";
import { fragments, notifyFragments } from "../core/records";
import { SearchView } from "./SearchView";
import { measuredSearch } from "./measure";

beforeEach(() => {
  freshCore({ fetch: scriptedFetch(() => new Promise(() => {})).fetch });
  fragments.push(fragment({ id: "m", content: "买牛奶和面包", tags: ["购物"] }), fragment({ id: "r", content: "Run 5k", tags: [] }));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const type = (text: string) => {
  fireEvent.change(screen.getByLabelText("搜索"), { target: { value: text } });
  fireEvent.keyDown(screen.getByLabelText("搜索"), { key: "Enter" });
};
// The first search of a view waits for the reading dictionary, which the view starts loading as it opens.
const search = async (text: string) => {
  type(text);
  await act(() => whenSearchReady());
};
const header = () => document.querySelector(".zorv-search__header")?.textContent ?? null;
const hits = () => [...document.querySelectorAll("[data-fragment-id]")].map((e) => e.getAttribute("data-fragment-id"));

describe("measured search", () => {
  it.each([
    [[100, 103.4], 3],
    [[100, 100.5], 1],
    [[7, 7.2], 0],
  ])("clock %j gives %i ms", (times, ms) => {
    const clock = vi.fn<() => number>();
    for (const t of times) clock.mockReturnValueOnce(t);
    expect(measuredSearch("牛奶", clock)).toMatchObject({ ms, hits: [{ fragment: { id: "m" } }] });
  });
});

describe("search view", () => {
  it("shows only the title, line and bar before the first search; a blank query does nothing", async () => {
    render(<SearchView onOpenFragment={() => {}} />);
    expect(screen.getByRole("heading", { name: "只记得个大概，也能找回来。" })).toBeTruthy();
    await search("   ");
    expect(header()).toBeNull();
  });

  it.each<[string, string, string[]]>([
    ["  牛奶  ", "「牛奶」· 1 条结果 · 本机检索 ", ["m"]],
    ["购物", "「购物」· 1 条结果 · 本机检索 ", ["m"]],
    ["run", "「run」· 0 条结果 · 本机检索 ", []],
  ])("query %j", async (query, head, ids) => {
    render(<SearchView onOpenFragment={() => {}} />);
    await search(query);
    // The measured time, in whole milliseconds.
    expect(header()).toMatch(new RegExp(`^${head}\\d+ms$`));
    expect(hits()).toEqual(ids);
    expect(screen.getByText("没找到？这句话值得留下来。")).toBeTruthy();
    expect((screen.getByLabelText("搜索") as HTMLInputElement).value).toBe(query);
  });

  it("finds by pinyin after the direct hits and marks the matched stretch as text", async () => {
    fragments.push(
      fragment({ id: "wf", content: "约王芳<b>吃饭</b>", tags: ["王芳"] }),
      fragment({ id: "fmt", content: "和王芳开会", formatted: "## 和**王芳**开会\n- 王芳 带电脑" }),
      fragment({ id: "direct", content: "wf 的缩写" }),
    );
    render(<SearchView onOpenFragment={() => {}} />);
    await search("wf");
    expect(hits()).toEqual(["direct", "wf", "fmt"]);
    const card = (id: string) => document.querySelector(`[data-fragment-id="${id}"]`)!;
    expect([...card("wf").querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["王芳", "王芳"]);
    // The service's text stays text around the mark.
    expect(card("wf").querySelector(".zorv-rcard__text")!.textContent).toBe("约王芳<b>吃饭</b>");
    expect(card("wf").querySelector("b")).toBeNull();
    expect([...card("fmt").querySelectorAll("mark")].map((m) => [m.parentElement!.tagName, m.textContent])).toEqual([
      ["B", "王芳"],
      ["LI", "王芳"],
    ]);
    expect([...card("direct").querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["wf"]);
  });

  it("keeps its results while the fragment list changes, until the next search", async () => {
    render(<SearchView onOpenFragment={() => {}} />);
    await search("牛奶");
    act(() => {
      fragments.unshift(fragment({ id: "n", content: "又买牛奶" }));
      notifyFragments({ kind: "ok" });
    });
    expect(hits()).toEqual(["m"]);
    fireEvent.click(screen.getByRole("button", { name: "搜索" }));
    expect(hits()).toEqual(["n", "m"]);
  });

  it("存为新碎片 keeps the query as a new capture, once", async () => {
    render(<SearchView onOpenFragment={() => {}} />);
    await search("找不到的那句话");
    fireEvent.click(screen.getByRole("button", { name: "存为新碎片" }));
    expect(screen.getByRole("button", { name: "已存下 · 在时间流里" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "已存下 · 在时间流里" }));
    expect(fragments.filter((f) => f.content === "找不到的那句话")).toHaveLength(1);
  });

  it("runs a query submitted while the dictionary loads once it is there, pinyin hits included, and takes keys meanwhile", async () => {
    fragments.push(fragment({ id: "wf", content: "约王芳吃饭" }));
    render(<SearchView onOpenFragment={() => {}} />);
    type("wf");
    expect(header()).toBeNull();
    fireEvent.change(screen.getByLabelText("搜索"), { target: { value: "wf 还在打字" } });
    expect((screen.getByLabelText("搜索") as HTMLInputElement).value).toBe("wf 还在打字");
    await act(() => whenSearchReady());
    expect(header()).toMatch(/^「wf」· 1 条结果/);
    expect(hits()).toEqual(["wf"]);
  });
});
