import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState, type KeyboardEvent } from "react";
import { isComposing, useEscape } from "./keys";
import { SlidingSheet } from "./SlidingSheet";

afterEach(cleanup);

function Sheet({ open, sheetKey, onClose }: { open: boolean; sheetKey?: string; onClose(): void }) {
  return (
    <SlidingSheet
      open={open}
      onClose={onClose}
      label="试一试"
      className="sheet"
      backdropClassName="backdrop"
      hidden={{ y: "100%" }}
      shown={{ y: 0 }}
      duration={0}
      ease={[0.2, 0, 0, 1]}
      sheetKey={sheetKey}
    >
      <p>里面的话 {sheetKey}</p>
    </SlidingSheet>
  );
}

describe("the sliding sheet", () => {
  it("shows a named dialog over its backdrop while open, closes on a backdrop click, and leaves when closed", async () => {
    const onClose = vi.fn();
    const { container, rerender } = render(<Sheet open={false} onClose={onClose} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    rerender(<Sheet open onClose={onClose} sheetKey="a" />);
    expect(screen.getByRole("dialog", { name: "试一试" }).textContent).toBe("里面的话 a");
    fireEvent.click(screen.getByText(/里面的话/));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(container.querySelector(".backdrop")!);
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<Sheet open onClose={onClose} sheetKey="b" />);
    await waitFor(() => expect(screen.getAllByRole("dialog").map((d) => d.textContent)).toEqual(["里面的话 b"]));
    rerender(<Sheet open={false} onClose={onClose} sheetKey="b" />);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(container.querySelector(".backdrop")).toBeNull();
  });
});

describe("keys", () => {
  it.each([
    ["a plain Enter", { isComposing: false, keyCode: 13 }, false],
    ["Enter ending a composition", { isComposing: true, keyCode: 13 }, true],
    ["the input method's own key", { isComposing: false, keyCode: 229 }, true],
  ])("%s composes: %s", (_, native, composing) => {
    const e = { nativeEvent: { isComposing: native.isComposing }, keyCode: native.keyCode } as unknown as KeyboardEvent;
    expect(isComposing(e)).toBe(composing);
  });

  it("Escape calls back while the component is shown, and not after", () => {
    const onEscape = vi.fn();
    function Closable() {
      useEscape(onEscape);
      return null;
    }
    function Host() {
      const [shown, setShown] = useState(true);
      return (
        <>
          {shown && <Closable />}
          <button onClick={() => setShown(false)}>hide</button>
        </>
      );
    }
    render(<Host />);
    fireEvent.keyDown(window, { key: "Enter" });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText("hide"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onEscape).toHaveBeenCalledTimes(1);
  });
});
