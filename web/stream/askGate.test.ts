import { describe, expect, it, vi } from "vitest";
import { nextShownAsk, visibleAsk } from "./askGate";
import type { OutboxStatus } from "../core/records";

const ask = (fragmentId: string) => ({ kind: "ok", ask: { fragmentId, at: null, what: "买牛奶" } }) as OutboxStatus;

describe("reminder ask gating", () => {
  it("shows a new ask only when the allowance lets it through", () => {
    const allow = vi.fn(() => true);
    expect(nextShownAsk(ask("f1"), null, allow)).toBe("f1");
    expect(allow).toHaveBeenCalledWith("f1");
    const refuse = vi.fn(() => false);
    expect(nextShownAsk(ask("f2"), null, refuse)).toBeNull();
    expect(visibleAsk(ask("f2"), null)).toBeNull();
  });

  it("does not ask the allowance again for the ask already shown", () => {
    const allow = vi.fn(() => false);
    expect(nextShownAsk(ask("f1"), "f1", allow)).toBe("f1");
    expect(allow).not.toHaveBeenCalled();
    expect(visibleAsk(ask("f1"), "f1")?.what).toBe("买牛奶");
  });

  it.each<[string, OutboxStatus]>([
    ["ok without ask", { kind: "ok" } as OutboxStatus],
    ["no-auth", { kind: "no-auth", pending: 2 } as OutboxStatus],
    ["sync-fail", { kind: "sync-fail", pending: 1 } as OutboxStatus],
  ])("hides the banner on %s and keeps the shown ask", (_n, status) => {
    const allow = vi.fn(() => true);
    expect(nextShownAsk(status, "f1", allow)).toBe("f1");
    expect(allow).not.toHaveBeenCalled();
    expect(visibleAsk(status, "f1")).toBeNull();
  });

  it("a refused ask stays hidden while another allowed one shows", () => {
    const allow = (id: string) => id !== "f2";
    let shown = nextShownAsk(ask("f1"), null, allow);
    shown = nextShownAsk(ask("f2"), shown, allow);
    expect(shown).toBe("f1");
    expect(visibleAsk(ask("f2"), shown)).toBeNull();
  });
});
