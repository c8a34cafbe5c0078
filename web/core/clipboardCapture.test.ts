import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setRuntime } from "./env";
import { answerOffer, takeCopiedText } from "./clipboardCapture";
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
let emitted: Array<{ name: string; payload: any }> = [];
beforeEach(() => {
  emitted = [];
  setRuntime({ bridge: () => ({
    emit: async (name, payload) => void emitted.push({ name, payload }),
    listen: async () => () => {},
  }) });
});
afterEach(() => {
  setRuntime({ bridge: () => undefined });
});
const offers = () => emitted.filter((e) => e.name === "zorv:offer-clipboard").map((e) => e.payload as { id: string; text: string });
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

describe("copied text in mode confirm", () => {
  beforeEach(() => writePreferences({ clipboard: "confirm" }));

  it("is offered, not sent, and 收下 captures it once with its application", () => {
    expect(takeCopiedText({ text: " 周五前把方案发给客户 ", sourceApp: "Gedit" })).toBe(false);
    expect(offers()).toEqual([{ id: expect.any(String), text: "周五前把方案发给客户" }]);
    expect(outbox()).toEqual([]);
    expect([...store.map.values()].some((v) => v.includes("周五前把方案发给客户"))).toBe(false);
    const { id } = offers()[0];
    expect(answerOffer({ id, action: "take" })).toBe(true);
    expect(answerOffer({ id, action: "take" })).toBe(false);
    expect(outbox()).toMatchObject([{ content: "周五前把方案发给客户", channel: "clipboard", sourceApp: "Gedit" }]);
    // The same text copied again is not offered again.
    takeCopiedText({ text: "周五前把方案发给客户", sourceApp: "Gedit" });
    expect(offers()).toHaveLength(1);
  });

  it.each([
    ["不要", (id: string) => ({ id, action: "drop" })],
    ["an answer to an older offer", () => ({ id: "older", action: "take" })],
    ["an unknown answer", (id: string) => ({ id, action: "open" })],
    ["a malformed answer", () => "take"],
  ])("takes nothing on %s", (_, answer) => {
    takeCopiedText({ text: "买牛奶", sourceApp: "Gedit" });
    expect(answerOffer(answer(offers()[0].id))).toBe(false);
    expect(outbox()).toEqual([]);
  });

  it("a newer copy replaces the offer, and 收下 of the older one takes nothing", () => {
    takeCopiedText({ text: "买牛奶", sourceApp: "Gedit" });
    takeCopiedText({ text: "买面包", sourceApp: "Gedit" });
    const [older, newer] = offers();
    expect(answerOffer({ id: older.id, action: "take" })).toBe(false);
    expect(answerOffer({ id: newer.id, action: "take" })).toBe(true);
    expect(outbox().map((i) => i.content)).toEqual(["买面包"]);
  });

  it("drops sensitive text before offering anything", () => {
    for (const text of ["x7#Lq9!vR2mZ", "482913", "4111 1111 1111 1111"]) takeCopiedText({ text, sourceApp: "Gedit" });
    expect(offers()).toEqual([]);
  });

  it("takes nothing when turned off while the offer was up", () => {
    takeCopiedText({ text: "买牛奶", sourceApp: "Gedit" });
    writePreferences({ clipboard: "off" });
    expect(answerOffer({ id: offers()[0].id, action: "take" })).toBe(false);
    expect(outbox()).toEqual([]);
  });
});
