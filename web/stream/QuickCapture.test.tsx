import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { writeDraft } from "../shell/drafts";
import { QuickCapture } from "./QuickCapture";

afterEach(() => {
  cleanup();
  writeDraft("quick-capture", "");
});

describe("quick capture draft", () => {
  it("keeps half-typed text when the field is torn down and built again (a layout switch)", () => {
    const first = render(<QuickCapture />);
    fireEvent.change(screen.getByRole("textbox", { name: "快速记录" }), { target: { value: "半句话" } });
    first.unmount();
    render(<QuickCapture />);
    expect((screen.getByRole("textbox", { name: "快速记录" }) as HTMLInputElement).value).toBe("半句话");
  });
});
