import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Switch } from "./Switch";

function Harness({ onChange }: { onChange(next: boolean): void }) {
  const [on, setOn] = useState(false);
  return (
    <Switch
      checked={on}
      label="开启洞察"
      onChange={(next) => {
        setOn(next);
        onChange(next);
      }}
    />
  );
}

describe("Switch", () => {
  it("is a named switch that flips by pointer and by keyboard", async () => {
    const user = userEvent.setup();
    const changes = vi.fn();
    render(<Harness onChange={changes} />);
    const sw = screen.getByRole("switch", { name: "开启洞察" });
    expect(sw.getAttribute("aria-checked")).toBe("false");
    await user.click(sw);
    expect(sw.getAttribute("aria-checked")).toBe("true");
    expect(sw.className).toContain("is-on");
    sw.focus();
    await user.keyboard(" ");
    expect(sw.getAttribute("aria-checked")).toBe("false");
    await user.keyboard("{Enter}");
    expect(changes.mock.calls).toEqual([[true], [false], [true]]);
  });

  it("does nothing while disabled", async () => {
    const changes = vi.fn();
    render(<Switch checked label="每周回礼" disabled onChange={changes} />);
    await userEvent.setup().click(screen.getByRole("switch", { name: "每周回礼" }));
    expect(changes).not.toHaveBeenCalled();
  });
});
