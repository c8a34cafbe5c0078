import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { AskSlot } from "./AskBanner";

afterEach(cleanup);

describe("the reminder ask's slot", () => {
  it("grows the banner in (clipped until grown), and takes no room without an ask", () => {
    const ask = { fragmentId: "f1", at: "2027-01-04", what: "交房租" };
    const { container, rerender } = render(<AskSlot ask={null} />);
    expect(container.innerHTML).toBe("");
    rerender(<AskSlot ask={ask} />);
    const slot = container.querySelector(".zorv-ask-slot") as HTMLElement;
    expect(slot.contains(screen.getByRole("group", { name: "备忘提议" }))).toBe(true);
    expect(slot.hasAttribute("data-grown")).toBe(false);
    rerender(<AskSlot ask={null} />);
    expect(screen.queryByRole("group", { name: "备忘提议" })).toBeNull();
  });
});
