// Every day the client writes is the user's local day. The moment used throughout: 05:47 on
// 3 January in Shanghai, which is still 2 January in UTC.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { localDateText, localMonthDay } from "./localDate";
import { allowAsk, readMemoAsks } from "./poller";
import { fragment, freshCore } from "./testkit";
import { isMemoDue } from "../stream/memoDue";
import { rowMonthDay } from "../shell/compact/screenFacts";
import { topicDocument, weekLabel } from "../views/topics/topicRules";

const EARLY = "2027-01-02T21:47:00.000Z"; // 05:47 on 3 January in Shanghai
const saved = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Asia/Shanghai";
});
afterAll(() => {
  process.env.TZ = saved;
});

describe("local day", () => {
  it.each([
    { at: EARLY, date: "2027-01-03", dotted: "01.03" },
    { at: "2027-01-03T15:59:59.999Z", date: "2027-01-03", dotted: "01.03" },
    { at: "2027-01-03T16:00:00.000Z", date: "2027-01-04", dotted: "01.04" },
    { at: "2026-12-31T16:30:00.000Z", date: "2027-01-01", dotted: "01.01" },
  ])("$at is $date", ({ at, date, dotted }) => {
    expect(localDateText(at)).toBe(date);
    expect(localMonthDay(at, ".")).toBe(dotted);
  });

  it("labels a topic document's line, a week and a compact row with the local day", () => {
    const line = fragment({ capturedAt: EARLY, content: "早起想到的", category: "晨记" });
    const doc = topicDocument({ name: "晨记", displayName: "" }, null, [line], new Date(EARLY));
    expect(doc).toContain("- [01/03] 早起想到的");
    expect(rowMonthDay(EARLY)).toBe("01-03");
    const later = fragment({ capturedAt: "2027-01-04T02:00:00.000Z" });
    expect(weekLabel("2027-W01", "2027-W02", [later, line])).toBe("01.03 – 01.04");
  });

  it("orders a week across New Year by moment, not by label", () => {
    const old = fragment({ capturedAt: "2026-12-30T02:00:00.000Z" });
    const fresh = fragment({ capturedAt: "2027-01-02T02:00:00.000Z" });
    expect(weekLabel("2027-W01", "2027-W03", [fresh, old])).toBe("12.30 – 01.02");
  });

  it("judges a memo due against the local today", () => {
    expect(isMemoDue({ at: "2027-01-03" }, new Date(EARLY))).toBe(true);
    expect(isMemoDue({ at: "2027-01-04" }, new Date(EARLY))).toBe(false);
  });

  describe("reminder asks", () => {
    beforeEach(() => {
      freshCore();
      vi.useFakeTimers({ toFake: ["Date"] });
    });
    it("count per local day", () => {
      vi.setSystemTime(new Date("2027-01-02T15:00:00.000Z")); // 23:00 on 2 January
      expect(["a", "b", "c"].map(allowAsk)).toEqual([true, true, true]);
      vi.setSystemTime(new Date(EARLY)); // the next local morning, still 2 January in UTC
      expect(allowAsk("d")).toBe(true);
      expect(readMemoAsks()).toEqual({ date: "2027-01-03", n: 1, lastId: "d" });
      vi.useRealTimers();
    });
  });
});
