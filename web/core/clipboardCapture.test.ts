import { beforeEach, describe, expect, it } from "vitest";
import { takeCopiedText } from "./clipboardCapture";
import { OUTBOX_KEY } from "./outbox";
import { writePreferences } from "./preferences";
import { freshCore, scriptedFetch, type QuotaStore } from "./testkit";

let store: QuotaStore;
let service: ReturnType<typeof scriptedFetch>;
beforeEach(() => {
  service = scriptedFetch(() => new Error("offline"));
  store = freshCore({ fetch: service.fetch });
  store.setItem("zorv.token", "tok");
});
const outbox = () => JSON.parse(store.getItem(OUTBOX_KEY) ?? "[]") as Array<{ content: string; channel?: string; sourceApp?: string }>;

describe("copied text", () => {
  it("becomes one capture with channel clipboard and its application in mode all", () => {
    writePreferences({ clipboard: "all" });
    expect(takeCopiedText({ text: "  周五前把方案发给客户 ", sourceApp: "Gedit" })).toBe(true);
    expect(takeCopiedText({ text: "周五前把方案发给客户", sourceApp: "Gedit" })).toBe(false);
    expect(outbox()).toMatchObject([{ content: "周五前把方案发给客户", channel: "clipboard", sourceApp: "Gedit" }]);
  });

  it.each(["x7#Lq9!vR2mZ", "482913", "4111 1111 1111 1111", "11010519491231002X", "-----BEGIN PRIVATE KEY-----\nabc"])(
    "drops %s without a trace",
    (text) => {
      writePreferences({ clipboard: "all" });
      expect(takeCopiedText({ text, sourceApp: "Gedit" })).toBe(false);
      expect(outbox()).toEqual([]);
      expect([...store.map.values()].some((v) => v.includes(text))).toBe(false);
      expect(service.calls).toEqual([]);
    },
  );

  it.each(["confirm", "off"] as const)("is not taken in mode %s", (mode) => {
    writePreferences({ clipboard: mode });
    expect(takeCopiedText({ text: "买牛奶", sourceApp: "Gedit" })).toBe(false);
    expect(outbox()).toEqual([]);
  });

  it("ignores payloads that carry no text", () => {
    writePreferences({ clipboard: "all" });
    for (const payload of [null, "text", { text: 5 }, { text: "   " }]) expect(takeCopiedText(payload)).toBe(false);
  });
});
