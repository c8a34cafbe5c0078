import { beforeEach, describe, expect, it } from "vitest";
import { chooseDeliveryTime, loadDeliveryTime, loadWeeklyGiftSwitch, momentOf } from "./deliveryTime";
import { readPreferences, writePreferences } from "./preferences";
import { freshCore, scriptedFetch, type FakeRequest } from "./testkit";

type Answer = { status?: number; body?: unknown } | Error;
let answer: (req: FakeRequest) => Answer;
let service: ReturnType<typeof scriptedFetch>;
let store: ReturnType<typeof freshCore>;
beforeEach(() => {
  answer = () => ({ body: { day: null, time: null } });
  service = scriptedFetch((req) => answer(req));
  store = freshCore({ fetch: service.fetch });
  store.setItem("zorv.token", "tok");
  writePreferences({ delivery: { weekday: 1, time: "08:00" } });
});

describe("the account's delivery moment", () => {
  it.each([
    [{ day: 5, time: "20:30" }, { weekday: 5, time: "20:30" }],
    [{ day: 0, time: "00:00" }, { weekday: 0, time: "00:00" }],
    [{ day: null, time: null }, null],
    [{ day: 7, time: "08:00" }, null],
    [{ day: 1.5, time: "08:00" }, null],
    [{ day: 1, time: "24:00" }, null],
    [{ day: 1, time: "8:00" }, null],
    [null, null],
  ])("reads %j as %j", (given, expected) => {
    expect(momentOf(given as never)).toEqual(expected);
  });

  it("is read back into the stored preferences at start, and leaves them alone when the service has none or is away", async () => {
    answer = () => ({ body: { day: 5, time: "20:30" } });
    expect(await loadDeliveryTime()).toBe(true);
    expect(readPreferences().delivery).toEqual({ weekday: 5, time: "20:30" });
    expect(service.calls.map((c) => `${c.method} ${c.path}`)).toEqual(["GET /api/digests/delivery-time"]);
    for (const away of [() => ({ body: { day: null, time: null } }), () => ({ status: 404, body: { error: "nope" } }), () => new Error("offline")]) {
      answer = away;
      expect(await loadDeliveryTime()).toBe(false);
      expect(readPreferences().delivery).toEqual({ weekday: 5, time: "20:30" });
    }
  });

  it("asks nothing when signed out", async () => {
    store.removeItem("zorv.token");
    expect(await loadDeliveryTime()).toBe(false);
    await chooseDeliveryTime({ weekday: 3, time: "12:00" });
    expect(service.calls).toEqual([]);
    expect(readPreferences().delivery).toEqual({ weekday: 3, time: "12:00" });
  });

  it("a choice goes to the account; a service without it keeps the choice here, a failure puts the old one back", async () => {
    answer = (req) => ({ body: req.body });
    await chooseDeliveryTime({ weekday: 0, time: "21:00" });
    expect(service.calls.at(-1)).toMatchObject({ method: "POST", path: "/api/digests/delivery-time", body: { day: 0, time: "21:00" } });
    expect(readPreferences().delivery).toEqual({ weekday: 0, time: "21:00" });

    answer = () => ({ status: 404, body: { error: "nope" } });
    await chooseDeliveryTime({ weekday: 3, time: "12:00" });
    expect(readPreferences().delivery).toEqual({ weekday: 3, time: "12:00" });

    answer = () => ({ status: 500, body: { error: "坏了" } });
    await expect(chooseDeliveryTime({ weekday: 6, time: "09:00" })).rejects.toThrow();
    expect(readPreferences().delivery).toEqual({ weekday: 3, time: "12:00" });
  });

  it("the weekly gift's switch is read back from the account too, and stays when the service is away", async () => {
    answer = () => ({ body: { enabled: false } });
    expect(await loadWeeklyGiftSwitch()).toBe(true);
    expect(readPreferences().weeklyGift).toBe(false);
    expect(service.calls.map((c) => `${c.method} ${c.path}`)).toEqual(["GET /api/digests/delivery"]);
    for (const away of [() => ({ status: 404, body: {} }), () => new Error("offline"), () => ({ body: {} })]) {
      answer = away;
      expect(await loadWeeklyGiftSwitch()).toBe(false);
      expect(readPreferences().weeklyGift).toBe(false);
    }
    answer = () => ({ body: { enabled: true } });
    expect(await loadWeeklyGiftSwitch()).toBe(true);
    expect(readPreferences().weeklyGift).toBe(true);
  });
});
