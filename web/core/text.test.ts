import { afterEach, describe, expect, it } from "vitest";
import { fragment } from "./testkit";
import {
  clockTime, dayLabel, dayOffset, escapeHtml, inlineMarks, monthDay, noteToHtml, noteToPlain, relativeTime, searchFragments,
  weekKey,
} from "./text";

const local = (...parts: [number, number, number, number?, number?, number?, number?]) =>
  new Date(parts[0], parts[1] - 1, parts[2], parts[3] ?? 0, parts[4] ?? 0, parts[5] ?? 0, parts[6] ?? 0);
const iso = (...parts: Parameters<typeof local>) => local(...parts).toISOString();

describe("times and dates", () => {
  it("clockTime and monthDay", () => {
    expect(clockTime(iso(2026, 1, 1, 9, 5))).toBe("09:05");
    expect(clockTime(iso(2026, 1, 1, 23, 59))).toBe("23:59");
    expect(monthDay(local(2026, 3, 5))).toBe("3月5日");
    expect(monthDay(local(2026, 12, 31))).toBe("12月31日");
  });

  it.each([
    [0, "今天"], [1, "昨天"], [2, "2 天前"], [29, "29 天前"], [-3, "-3 天前"],
    [30, "1 个月前"], [44, "1 个月前"], [45, "2 个月前"], [365, "12 个月前"],
  ])("dayLabel(%s) = %s", (n, words) => {
    expect(dayLabel(n)).toBe(words);
  });

  const now = local(2026, 6, 15, 12, 0);
  const minutesAgo = (m: number) => new Date(now.getTime() - m * 60000).toISOString();
  it.each([
    [-5, "刚刚"], [0, "刚刚"], [0.99, "刚刚"], [1, "1 分钟前"], [59.4, "59 分钟前"], [59.6, "60 分钟前"],
    [60, "1 小时前"], [89, "1 小时前"], [90, "2 小时前"], [1439, "24 小时前"], [1440, "1 天前"],
    [2160, "2 天前"], [29 * 1440, "29 天前"], [29.5 * 1440, "1 个月前"], [44 * 1440, "1 个月前"], [45 * 1440, "2 个月前"],
  ])("relativeTime %s minutes ago = %s", (m, words) => {
    expect(relativeTime(minutesAgo(m), now)).toBe(words);
  });

  it.each([
    { ts: iso(2026, 6, 15, 0, 0), now: local(2026, 6, 15, 23, 59), days: 0 },
    { ts: iso(2026, 6, 14, 23, 59), now: local(2026, 6, 15, 0, 1), days: 1 },
    { ts: iso(2026, 6, 16, 8), now: local(2026, 6, 15, 23), days: -1 },
    { ts: iso(2025, 12, 31, 12), now: local(2026, 1, 1, 0, 0), days: 1 },
  ])("dayOffset $days", ({ ts, now: at, days }) => {
    expect(dayOffset(ts, at)).toBe(days);
  });

  describe("across daylight-saving changes", () => {
    const saved = process.env.TZ;
    afterEach(() => {
      process.env.TZ = saved;
    });
    it.each([
      { ts: "2026-03-08T12:00:00.000Z", now: "2026-03-09T04:30:00.000Z" }, // 23-hour day
      { ts: "2026-11-01T12:00:00.000Z", now: "2026-11-02T06:00:00.000Z" }, // 25-hour day
    ])("a short or long day still counts as one ($ts)", ({ ts, now: at }) => {
      process.env.TZ = "America/New_York";
      expect(dayOffset(ts, new Date(at))).toBe(1);
    });
  });

  it.each([
    { at: iso(2024, 1, 1), key: "2024-W01" }, // 1 January on a Monday
    { at: iso(2024, 1, 6), key: "2024-W01" }, // Saturday 00:00:00.000 belongs to the week before
    { at: iso(2024, 1, 6, 0, 0, 0, 1), key: "2024-W02" },
    { at: iso(2024, 1, 6, 0, 0, 1), key: "2024-W02" },
    { at: iso(2026, 1, 1), key: "2026-W01" }, // a Thursday
    { at: iso(2026, 1, 3), key: "2026-W01" },
    { at: iso(2026, 1, 3, 0, 0, 0, 1), key: "2026-W02" },
    { at: iso(2026, 3, 14, 12), key: "2026-W12" },
    { at: iso(2028, 12, 31, 12), key: "2028-W54" }, // leap year starting on a Saturday
  ])("weekKey $at = $key", ({ at, key }) => {
    expect(weekKey(at)).toBe(key);
  });
});

describe("markdown-lite", () => {
  it("escapeHtml replaces & first and leaves the single quote", () => {
    expect(escapeHtml(`a&b<c>"d'&lt;`)).toBe("a&amp;b&lt;c&gt;&quot;d'&amp;lt;");
  });

  it.each([
    ["**粗** 和 *斜*", "<b>粗</b> 和 <i>斜</i>"],
    ["a**b", "a**b"],
    ["**a** **b**", "<b>a</b> <b>b</b>"],
    ["****", "****"],
  ])("inlineMarks %s", (text, html) => {
    expect(inlineMarks(text)).toBe(html);
  });

  it.each([
    { note: "## **词**", html: "<h3><b>词</b></h3>" },
    { note: "# 一\n### 三\n#### 四", html: "<h2>一</h2><h4>三</h4><h4>四</h4>" },
    { note: "##### 五", html: "<p>##### 五</p>" },
    { note: "#标题", html: "<p>#标题</p>" },
    { note: "- a\n· b\n\n- c", html: "<ul><li>a</li><li>b</li></ul><ul><li>c</li></ul>" },
    { note: "- a\n正文", html: "<ul><li>a</li></ul><p>正文</p>" },
    { note: "-\t*x*", html: "<ul><li><i>x</i></li></ul>" },
    { note: "  - 缩进", html: "<p>  - 缩进</p>" },
    { note: "  # 缩进", html: "<p>  # 缩进</p>" },
    { note: "a  \r\nb\r\n\r\n", html: "<p>a</p><p>b</p>" },
    { note: "<script>alert(1)</script>", html: "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>" },
    {
      note: '- **<img src=x onerror="alert(1)">**',
      html: "<ul><li><b>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</b></li></ul>",
    },
    { note: "# <b onclick=x>", html: "<h2>&lt;b onclick=x&gt;</h2>" },
  ])("noteToHtml $note", ({ note, html }) => {
    expect(noteToHtml(note)).toBe(html);
  });

  it("noteToHtml output holds no element but its own, whatever the input", () => {
    const hostile = "<a href='javascript:x'>*<iframe>*</a>\n- **<svg onload=1>**\n## <style>";
    const tags = noteToHtml(hostile).match(/<\/?[a-z0-9]+/g) ?? [];
    for (const tag of tags) expect(["<p", "</p", "<ul", "</ul", "<li", "</li", "<b", "</b", "<i", "</i", "<h3", "</h3"]).toContain(tag);
  });

  it.each([
    ["# 标题\n- **粗** 项", "标题 粗 项"],
    ["a\n\n  b  ", "a b"],
    ["*斜* 与 **粗**", "斜 与 粗"],
    ["###\n正文", "正文"],
    ["· 点\n· 二", "点 二"],
    ["  ", ""],
  ])("noteToPlain %j", (note, plain) => {
    expect(noteToPlain(note)).toBe(plain);
  });
});

describe("searchFragments", () => {
  const list = [
    fragment({ id: "a", content: "买牛奶 Foo" }),
    fragment({ id: "b", content: "x", tags: ["工作", "foo"] }),
    fragment({ id: "c", content: "y", summary: "周会纪要" }),
    fragment({ id: "d", content: "z", contextDesc: "在地铁上", sourceApp: "微信" }),
    fragment({ id: "local-c1", content: "待发送 周会" }),
  ];
  it.each([
    { q: "   ", ids: [] },
    { q: "Foo", ids: ["a"] },
    { q: "foo", ids: ["b"] },
    { q: " 周会 ", ids: ["c", "local-c1"] },
    { q: "地铁", ids: ["d"] },
    { q: "微信", ids: ["d"] },
    { q: "工", ids: ["b"] },
    { q: "无此词", ids: [] },
  ])("'$q'", ({ q, ids }) => {
    expect(searchFragments(q, list).map((f) => f.id)).toEqual(ids);
  });
});
