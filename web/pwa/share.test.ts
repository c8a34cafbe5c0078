import { beforeEach, describe, expect, it } from "vitest";
import { readOutbox } from "../core/outbox";
import { fragments } from "../core/records";
import { freshCore, scriptedFetch, type FakeRequest, type QuotaStore } from "../core/testkit";
import { setRuntime } from "../core/env";
import { offerPrefill, onSharedLine, setShareGoesDirect, SHARE_PENDING_KEY, sharedLine, sharedLineAt } from "./share";
import { takeShareLaunch } from "./shareLaunch";

let store: QuotaStore;
beforeEach(() => {
  store = freshCore();
});

describe("the line of a share", () => {
  it.each([
    ["text and link", { text: "这篇值得读", url: "https://a.example/p?q=1" }, "这篇值得读 https://a.example/p?q=1"],
    ["title, text and link", { title: "标题", text: "一句话", url: "https://a.example/" }, "标题 一句话 https://a.example/"],
    ["a link alone", { url: "https://a.example/x" }, "https://a.example/x"],
    ["a link already in the text", { text: "看 https://a.example/x", url: "https://a.example/x" }, "看 https://a.example/x"],
    ["a title the text repeats", { title: "桂花", text: "桂花开了" }, "桂花开了"],
    ["white space only", { title: " ", text: "\n", url: "" }, ""],
  ])("%s", (_what, data, line) => {
    expect(sharedLine(data)).toBe(line);
  });

  it.each([
    ["http://127.0.0.1:8733/share?title=t&text=%E4%B8%80%E5%8F%A5&url=https%3A%2F%2Fa.example%2F", "t 一句 https://a.example/"],
    ["http://127.0.0.1:8733/share?text=+", null],
    ["http://127.0.0.1:8733/?text=x", null],
    ["http://127.0.0.1:8733/shared?text=x", null],
  ])("read from %s", (href, line) => {
    expect(sharedLineAt(href)).toBe(line);
  });
});

describe("a page opened by a share", () => {
  const launch = (href: string) => {
    const replaced: string[] = [];
    const captured: string[] = [];
    takeShareLaunch({ href, replaceAddress: (p) => replaced.push(p), captured: (l) => captured.push(l) });
    return { replaced, captured };
  };

  it("offers the line to the sheet, keeping it until the sheet is there, and leaves the share address", () => {
    const { replaced, captured } = launch("http://h/share?text=%E8%AF%BB&url=https%3A%2F%2Fa.example%2F");
    expect(replaced).toEqual(["/"]);
    expect(captured).toEqual([]);
    expect(readOutbox()).toEqual([]);
    expect(store.getItem(SHARE_PENDING_KEY)).toBe("读 https://a.example/");
    const got: string[] = [];
    const off = onSharedLine((l) => got.push(l));
    expect(got).toEqual(["读 https://a.example/"]);
    expect(store.getItem(SHARE_PENDING_KEY)).toBeNull();
    offerPrefill("第二次");
    expect(got).toEqual(["读 https://a.example/", "第二次"]);
    off();
  });

  it("with the direct choice, captures the line at once with channel share, and sends it so", async () => {
    store.setItem("zorv.token", "tok");
    const sent: FakeRequest[] = [];
    setRuntime({ fetch: scriptedFetch((req) => (req.method === "POST" ? (sent.push(req), new Error("offline")) : { body: [] })).fetch });
    setShareGoesDirect(true);
    const { captured } = launch("http://h/share?url=https%3A%2F%2Fa.example%2Fx");
    expect(captured).toEqual(["https://a.example/x"]);
    expect(readOutbox()).toMatchObject([{ content: "https://a.example/x", channel: "share" }]);
    expect(fragments[0]).toMatchObject({ content: "https://a.example/x", channel: "share" });
    await new Promise((r) => setTimeout(r, 0));
    expect(sent[0].body).toMatchObject({ content: "https://a.example/x", channel: "share" });
    expect(store.getItem(SHARE_PENDING_KEY)).toBeNull();
  });

  it("an empty share only leaves the share address", () => {
    const { replaced, captured } = launch("http://h/share?text=");
    expect(replaced).toEqual(["/"]);
    expect(captured).toEqual([]);
    expect(store.getItem(SHARE_PENDING_KEY)).toBeNull();
  });
});
