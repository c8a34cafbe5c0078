import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { writeSyncState } from "./sync";
import { fragments, notifyFragments, appendMemo, memos } from "./records";
import { useCollections, useFragments, useOutboxStatus, useSyncState } from "./react";
import { freshCore, fragment } from "./testkit";

beforeEach(() => {
  freshCore();
});

function Probe() {
  const list = useFragments();
  const status = useOutboxStatus();
  useCollections();
  const sync = useSyncState();
  return (
    <div>
      <span data-testid="ids">{list.map((f) => f.id).join(",")}</span>
      <span data-testid="status">{status.kind}</span>
      <span data-testid="memos">{memos.length}</span>
      <span data-testid="sync">{sync ? String(sync.ok) : "none"}</span>
    </div>
  );
}

describe("hooks", () => {
  it("re-draw on fragment notifications, local edits and sync state", () => {
    render(<Probe />);
    expect(screen.getByTestId("ids").textContent).toBe("");
    act(() => {
      fragments.push(fragment({ id: "a" }));
      notifyFragments({ kind: "sync-fail", pending: 1 });
    });
    expect(screen.getByTestId("ids").textContent).toBe("a");
    expect(screen.getByTestId("status").textContent).toBe("sync-fail");
    act(() => appendMemo({ id: "m", what: "w" }));
    expect(screen.getByTestId("memos").textContent).toBe("1");
    act(() => writeSyncState({ at: "t", ok: false, error: "x" }));
    expect(screen.getByTestId("sync").textContent).toBe("false");
  });
});
