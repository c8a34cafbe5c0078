import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { freshCore, fragment, scriptedFetch } from "../core/testkit";
import { fragments, notifyFragments } from "../core/records";
import { SearchView } from "./SearchView";

beforeEach(() => {
  freshCore({ fetch: scriptedFetch(() => new Promise(() => {})).fetch });
  fragments.push(fragment({ id: "m", content: "买牛奶和面包", tags: ["购物"] }), fragment({ id: "r", content: "Run 5k", tags: [] }));
});
afterEach(cleanup);

const search = (text: string) => {
  fireEvent.change(screen.getByLabelText("搜索"), { target: { value: text } });
  fireEvent.keyDown(screen.getByLabelText("搜索"), { key: "Enter" });
};
const header = () => document.querySelector(".zorv-search__header")?.textContent ?? null;
const hits = () => [...document.querySelectorAll("[data-fragment-id]")].map((e) => e.getAttribute("data-fragment-id"));

describe("search view", () => {
  it("shows only the title, line and bar before the first search; a blank query does nothing", () => {
    render(<SearchView onOpenFragment={() => {}} />);
    expect(screen.getByRole("heading", { name: "只记得个大概，也能找回来。" })).toBeTruthy();
    search("   ");
    expect(header()).toBeNull();
  });

  it.each<[string, string, string[]]>([
    ["  牛奶  ", "「牛奶」· 1 条结果 · 本机检索 12ms", ["m"]],
    ["购物", "「购物」· 1 条结果 · 本机检索 12ms", ["m"]],
    ["run", "「run」· 0 条结果 · 本机检索 12ms", []],
  ])("query %j", (query, head, ids) => {
    render(<SearchView onOpenFragment={() => {}} />);
    search(query);
    expect(header()).toBe(head);
    expect(hits()).toEqual(ids);
    expect(screen.getByText("没找到？这句话值得留下来。")).toBeTruthy();
    expect((screen.getByLabelText("搜索") as HTMLInputElement).value).toBe(query);
  });

  it("keeps its results while the fragment list changes, until the next search", () => {
    render(<SearchView onOpenFragment={() => {}} />);
    search("牛奶");
    act(() => {
      fragments.unshift(fragment({ id: "n", content: "又买牛奶" }));
      notifyFragments({ kind: "ok" });
    });
    expect(hits()).toEqual(["m"]);
    fireEvent.click(screen.getByRole("button", { name: "搜索" }));
    expect(hits()).toEqual(["n", "m"]);
  });

  it("存为新碎片 keeps the query as a new capture, once", () => {
    render(<SearchView onOpenFragment={() => {}} />);
    search("找不到的那句话");
    fireEvent.click(screen.getByRole("button", { name: "存为新碎片" }));
    expect(screen.getByRole("button", { name: "已存下 · 在时间流里" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "已存下 · 在时间流里" }));
    expect(fragments.filter((f) => f.content === "找不到的那句话")).toHaveLength(1);
  });
});
