import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { enqueueCapture } from "../../core/outbox";
import { freshCore } from "../../core/testkit";
import { StatusLine } from "../../stream/StatusLine";
import { SLOW_SEND_MS } from "./slowSending";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("a submission the service takes long to answer", () => {
  it("says so on the status line after a few seconds, and stops saying it once answered", async () => {
    vi.useFakeTimers();
    let answer: (r: Response) => void = () => {};
    const store = freshCore({ fetch: () => new Promise<Response>((resolve) => (answer = resolve)) });
    store.setItem("zorv.token", "tok-1");
    store.setItem("zorv.email", "me@example.com");
    render(<StatusLine status={{ kind: "ok" }} />);
    act(() => void enqueueCapture("慢慢送"));
    await act(() => vi.advanceTimersByTimeAsync(SLOW_SEND_MS - 1));
    expect(screen.queryByText(/发得有点久/)).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole("status").textContent).toContain("有一条发得有点久，还在等服务器回答…");

    const fragment = { id: "f1", content: "慢慢送", state: "ready", capturedAt: "2026-11-01T08:00:00.000Z", tags: [], entityRefs: [] };
    await act(async () => answer(new Response(JSON.stringify({ fragment }), { status: 201 })));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByText(/发得有点久/)).toBeNull();
  });
});
