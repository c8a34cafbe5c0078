import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setRuntime } from "./env";
import {
  BLOCKLIST_PRESETS,
  defaultPreferences,
  deliveryTimeLabel,
  onPreferences,
  parsePreferences,
  PREFERENCES_KEY,
  readPreferences,
  SHELL_PREFERENCES_EVENT,
  writePreferences,
} from "./preferences";
import { freshCore, type QuotaStore } from "./testkit";

let store: QuotaStore;
beforeEach(() => {
  store = freshCore();
});
afterEach(() => {
  setRuntime({ bridge: () => undefined });
});

describe("preferences", () => {
  it("start from confirm, the twelve presets, weekly on at 周一 08:00 and the mood cover on", () => {
    const p = readPreferences();
    expect(p.clipboard).toBe("confirm");
    expect(p.blocklist).toHaveLength(12);
    expect(new Set(BLOCKLIST_PRESETS.map((a) => a.match)).size).toBe(12);
    expect(p.weeklyGift).toBe(true);
    expect(deliveryTimeLabel(p.delivery)).toBe("周一 08:00");
    expect(p.moodCover).toBe(true);
  });

  it.each<[string, string | null, Partial<ReturnType<typeof defaultPreferences>>]>([
    ["nothing stored", null, {}],
    ["not JSON", "{oops", {}],
    ["a list", "[1,2]", {}],
    ["an unknown clipboard mode", '{"clipboard":"sometimes"}', {}],
    ["a delivery hour out of range", '{"delivery":{"weekday":1,"time":"24:00"}}', {}],
    ["a weekday out of range", '{"delivery":{"weekday":7,"time":"08:00"}}', {}],
    ["a non-boolean switch", '{"moodCover":"no","weeklyGift":0}', {}],
    ["kept choices", '{"clipboard":"off","moodCover":false,"weeklyGift":false,"delivery":{"weekday":0,"time":"20:00"}}',
      { clipboard: "off", moodCover: false, weeklyGift: false, delivery: { weekday: 0, time: "20:00" } }],
    ["an emptied blocklist", '{"blocklist":[]}', { blocklist: [] }],
    ["a blocklist with junk, case and repeats", '{"blocklist":[{"match":" KeePassXC "},{"match":"keepassxc"},7,{"label":"x"},{"match":"Foo","label":"Foo 应用"}]}',
      { blocklist: [{ label: "keepassxc", match: "keepassxc" }, { label: "Foo 应用", match: "foo" }] }],
  ])("read %s", (_, text, expected) => {
    expect(parsePreferences(text)).toEqual({ ...defaultPreferences(), ...expected });
  });

  it("store a change, keep the rest, tell the page and the shell", () => {
    const heard = vi.fn();
    const emit = vi.fn(async () => {});
    setRuntime({ bridge: () => ({ emit, listen: async () => () => {} }) });
    const stop = onPreferences(heard);
    writePreferences({ clipboard: "all" });
    writePreferences({ blocklist: [{ label: "X", match: "x" }] });
    stop();
    expect(JSON.parse(store.getItem(PREFERENCES_KEY)!)).toMatchObject({ clipboard: "all", blocklist: [{ label: "X", match: "x" }], moodCover: true });
    expect(heard).toHaveBeenCalledTimes(2);
    expect(heard.mock.calls[1][0]).toMatchObject({ clipboard: "all", blocklist: [{ match: "x" }] });
    expect(emit).toHaveBeenLastCalledWith(SHELL_PREFERENCES_EVENT, { clipboard: "all", blocklist: ["x"] });
  });

  it("hold a change a full store refused for the rest of the page's life, and say so", () => {
    store.quota = 0;
    const { stored, preferences } = writePreferences({ moodCover: false });
    expect(stored).toBe(false);
    expect(preferences.moodCover).toBe(false);
    expect(readPreferences().moodCover).toBe(false);
    expect(store.getItem(PREFERENCES_KEY)).toBeNull();
  });
});
