import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { freshCore, scriptedFetch, type QuotaStore } from "../../core/testkit";
import { FolderTree, WaitingTopics } from "./FolderTree";
import { buildFolderTree, type FolderSelection } from "./folderTree";
import { folder, topic } from "./testFixtures";

const tree = buildFolderTree(
  [
    folder({ id: "d1", depth: 1, displayName: "事务", recursiveCount: 5 }),
    folder({ id: "c1", parentId: "d1", displayName: "工作", recursiveCount: 5, topicNames: ["工作"] }),
  ],
  [topic({ id: "t1", name: "工作", memberCount: 5 }), topic({ id: "t2", name: "杂项", memberCount: 1 })],
);

let store: QuotaStore;
let calls: ReturnType<typeof scriptedFetch>["calls"];
beforeEach(() => {
  const scripted = scriptedFetch(() => ({ body: {} }));
  calls = scripted.calls;
  store = freshCore({ fetch: scripted.fetch });
  store.setItem("zorv.token", "tok-1");
});
afterEach(cleanup);

function Harness() {
  const [selection, setSelection] = useState<FolderSelection>(null);
  return (
    <>
      <output data-testid="sel">{JSON.stringify(selection)}</output>
      <FolderTree tree={tree} selection={selection} onSelect={setSelection} />
      <WaitingTopics tree={tree} selection={selection} onSelect={setSelection} />
    </>
  );
}
const pings = () => calls.map((c) => `${c.path.split("/")[3]}:${c.body.kind}`);
const selected = () => screen.getByTestId("sel").textContent;

describe("FolderTree", () => {
  it.each([
    ["the drawer header", "事务5", ["d1:view"], "null"],
    ["a cell", "工作5", ["c1:view", "d1:view"], '{"kind":"cell","id":"c1"}'],
    ["a topic under a cell", "工作5|topic", ["c1:open", "d1:open"], '{"kind":"topic","id":"t1"}'],
    ["a waiting topic", "杂项1", [], '{"kind":"topic","id":"t2"}'],
  ])("clicking %s pings and selects as the shelf expects", (_, label, expected, sel) => {
    render(<Harness />);
    const [name, which] = label.split("|");
    const buttons = screen.getAllByRole("button", { name });
    fireEvent.click(which === "topic" ? buttons.find((b) => b.hasAttribute("data-topic-id"))! : buttons[0]);
    expect(pings()).toEqual(expected);
    expect(selected()).toBe(sel);
  });

  it("a second click clears the selection; closing the drawer keeps it", () => {
    render(<Harness />);
    const cell = () => document.querySelector<HTMLElement>('[data-folder-id="c1"]')!;
    fireEvent.click(cell());
    fireEvent.click(screen.getByRole("button", { name: "事务5" }));
    expect(cell()).toBeNull();
    expect(selected()).toBe('{"kind":"cell","id":"c1"}');
    fireEvent.click(screen.getByRole("button", { name: "事务5" }));
    fireEvent.click(cell());
    expect(selected()).toBe("null");
  });

  it("sends no pings while signed out", () => {
    store.removeItem("zorv.token");
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "事务5" }));
    expect(calls).toEqual([]);
  });
});
