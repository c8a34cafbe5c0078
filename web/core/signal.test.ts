import { describe, expect, it } from "vitest";
import { createSignal } from "./signal";

describe("createSignal", () => {
  it("calls each subscription with the value and moves the version on every notice", () => {
    const s = createSignal<string>();
    const heard: string[] = [];
    const off = s.subscribe((v) => heard.push("a:" + v));
    s.subscribe((v) => heard.push("b:" + v));
    const before = s.version();
    s.notify("1");
    off();
    s.notify("2");
    expect(heard).toEqual(["a:1", "b:1", "b:2"]);
    expect(s.version()).toBe(before + 2);
  });

  it("keeps the listeners of a notice fixed while it runs, and one function subscribed twice apart", () => {
    const s = createSignal();
    const heard: string[] = [];
    const twice = () => heard.push("twice");
    const offFirst = s.subscribe(twice);
    s.subscribe(twice);
    // A listener that unsubscribes another and adds a third changes only the next notice.
    let offLate: () => void = () => {};
    s.subscribe(() => {
      offFirst();
      offLate = s.subscribe(() => heard.push("late"));
    });
    s.notify();
    expect(heard).toEqual(["twice", "twice"]);
    heard.length = 0;
    offLate();
    s.clear();
    s.notify();
    expect(heard).toEqual([]);
  });
});
