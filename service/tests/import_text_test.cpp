// Reading text sources into lines: Markdown notes (Obsidian, Logseq, plain), Mirelle's own
// JSON and Markdown exports, and flomo's HTML export.
#include <gtest/gtest.h>

#include "import/flomo_html.h"
#include "import/markdown_notes.h"
#include "import/mirelle_export.h"
#include "test_support.h"
#include "util/zone.h"

using namespace mirelle;
using namespace mirelle::import;

namespace {

// Reduces lines to their text, so one comparison of vectors checks wording, order and count
// together.
std::vector<std::string> contents(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.content);
  return out;
}

// Integer division drops the milliseconds, then localtime_r breaks the moment down in the
// process's own zone. The expected strings therefore hold Shanghai time, and this helper cannot
// show what a ZoneScope changes.
std::string local_text(Millis ms) {
  time_t s = ms / 1000;
  std::tm tm{};
  localtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

class ImportText : public ::testing::Test {
 protected:
  // Without this the expected local times would depend on the machine's own zone. The mtime member
  // is built before SetUp runs, but its text names UTC, so that order does no harm.
  void SetUp() override { mirelle::testing::use_shanghai_time(); }
  Millis mtime = *millis_from_iso("2025-06-01T01:02:03.000Z");  // 09:02:03 in Shanghai
};

TEST_F(ImportText, MarkdownBlocksBecomeLines) {
  struct Case {
    const char* name;
    std::string text;
    // An empty list is a real expectation too: the input must give no lines at all.
    std::vector<std::string> lines;
  } cases[] = {
      {"paragraphs, wrapped lines kept together", "第一段\n接着第一段\n\n第二段\n", {"第一段\n接着第一段", "第二段"}},
      {"bullets of every marker, nested ones too", "- 买菜\n* 跑步\n+ 读书\n1. 第一\n2) 第二\n  - 里面的一条\n",
       {"买菜", "跑步", "读书", "第一", "第二", "里面的一条"}},
      {"a bullet's own further lines", "- 开会\n  带上电脑\n- 回家\n", {"开会\n带上电脑", "回家"}},
      {"headings and rules are structure, not notes", "# 三月\n\n## 周二\n想法一\n\n---\n\n想法二\n", {"想法一", "想法二"}},
      {"a fenced block stays whole", "```\ncode 1\n\ncode 2\n```\n后面一段\n", {"```\ncode 1\n\ncode 2\n```", "后面一段"}},
      {"Logseq properties are not lines", "title:: 日记\n- 第一块\n  collapsed:: true\n- 第二块\n", {"第一块", "第二块"}},
      {"CRLF and a byte-order mark", "\xEF\xBB\xBF- 一\r\n- 二\r\n", {"一", "二"}},
      {"empty bullets and blank files give nothing", "-\n\n   \n", {}},
      {"text kept as written, markup and all", "- **重要** 见 [链接](http://a.b/c#d) <b>x</b>\n",
       {"**重要** 见 [链接](http://a.b/c#d) <b>x</b>"}},
  };
  // Times are not compared here, so the file name and mtime are just required arguments. The case
  // name is printed on failure because all cases share this one source line.
  for (const auto& c : cases) EXPECT_EQ(contents(markdown_lines(c.text, "n.md", mtime)), c.lines) << c.name;
}

// The cases fix two spacing rules as well as the precedence. A source that names just a day starts
// its lines at 12:00:00 and sets them one second apart, which keeps the written order in the
// times. A source that gives a moment, the modification time included, stamps both lines with that
// same moment.
TEST_F(ImportText, MarkdownDayComesFromFrontMatterThenFileNameThenModificationTime) {
  struct Case {
    const char* name;
    std::string path, text;
    std::string first, second;  // local times of the first two lines
  } cases[] = {
      {"front matter date (a day: midday, a second apart)", "notes/随便.md", "---\ndate: 2024-03-05\n---\n一\n\n二\n",
       "2024-03-05 12:00:00", "2024-03-05 12:00:01"},
      {"front matter created with a time", "a.md", "---\ncreated: 2024-03-05 08:30\n---\n一\n\n二\n", "2024-03-05 08:30:00",
       "2024-03-05 08:30:00"},
      {"front matter with a zone", "a.md", "---\ndate: 2024-03-05T00:00:00Z\n---\n- 一\n- 二\n", "2024-03-05 08:00:00",
       "2024-03-05 08:00:00"},
      {"a daily note's name", "journal/2024-03-05.md", "- 一\n- 二\n", "2024-03-05 12:00:00", "2024-03-05 12:00:01"},
      {"Logseq's journal name", "journals/2024_03_05.md", "- 一\n- 二\n", "2024-03-05 12:00:00", "2024-03-05 12:00:01"},
      {"an impossible day in the name falls back", "2024-02-31.md", "- 一\n- 二\n", "2025-06-01 09:02:03",
       "2025-06-01 09:02:03"},
      {"no date anywhere: the modification time", "想法.md", "- 一\n- 二\n", "2025-06-01 09:02:03", "2025-06-01 09:02:03"},
      {"front matter wins over the name", "2024-03-05.md", "---\ndate: 2023-01-02\n---\n- 一\n- 二\n", "2023-01-02 12:00:00",
       "2023-01-02 12:00:01"},
  };
  for (const auto& c : cases) {
    auto lines = markdown_lines(c.text, c.path, mtime);
    // The indexing below needs two lines, so a wrong count has to end the test here instead of
    // reading past the vector.
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(local_text(lines[0].captured_ms), c.first) << c.name;
    EXPECT_EQ(local_text(lines[1].captured_ms), c.second) << c.name;
    EXPECT_LE(lines[0].captured_ms, lines[1].captured_ms) << c.name;  // the order written
    // The scope is the path as passed in, folder and extension included, not the bare file name.
    EXPECT_EQ(lines[0].scope, c.path) << c.name;
  }
}

TEST_F(ImportText, MarkdownTagsFromFrontMatterAndText) {
  // The closing heading begins with a hash as well, but the space after it makes it structure: it
  // gives neither a third line nor a tag.
  auto lines = markdown_lines("---\ntags: [读书, \"#小说\"]\n---\n- 读完 #三体 了 #读书\n- 标题不是标签\n# 标题\n", "a.md", mtime);
  ASSERT_EQ(lines.size(), 2u);
  // Front matter tags come first, without their quotes and hash, then the line's own in reading
  // order. 读书 occurs in both places and is listed once.
  EXPECT_EQ(lines[0].tags, (std::vector<std::string>{"读书", "小说", "三体"}));
  EXPECT_EQ(lines[0].content, "读完 #三体 了 #读书");
  EXPECT_EQ(lines[1].tags, (std::vector<std::string>{"读书", "小说"}));
  // The block form of a YAML list must read like the bracketed one, and a slash inside a tag stays
  // part of it.
  auto listed = markdown_lines("---\ntags:\n  - 工作\n  - 项目/二期\n---\n一\n", "a.md", mtime);
  EXPECT_EQ(listed[0].tags, (std::vector<std::string>{"工作", "项目/二期"}));
  // A property above the first bullet tags the line below it. Double brackets are dropped and the
  // comma separates the names.
  auto logseq = markdown_lines("tags:: [[读书]], 电影\n- 一条\n", "a.md", mtime);
  EXPECT_EQ(logseq[0].tags, (std::vector<std::string>{"读书", "电影"}));
}

TEST_F(ImportText, MirelleJsonKeepsWordsMomentTagsCategoryAndReminders) {
  // The fragments differ on purpose: f-2 has a category and an app, f-1 has spaces around its
  // words and neither of those fields, f-0 is blank. Memo m-1 points at a fragment by id, m-2 at
  // none.
  std::string doc = R"({"exportedAt":"2026-12-15T02:00:00.000Z","fragments":[
    {"id":"f-2","content":"周五交报告","capturedAt":"2026-12-14T03:00:00.000Z","tags":["报告"],"category":"工作","state":"ready","sourceApp":"微信"},
    {"id":"f-1","content":"  读完《三体》 ","capturedAt":"2026-12-13T03:00:00.000Z","tags":[],"state":"archived"},
    {"id":"f-0","content":"   ","capturedAt":"2026-12-13T03:00:00.000Z","tags":[]}],
    "topics":["工作"],"memos":[{"id":"m-1","fragmentId":"f-2","at":"2026-12-18","what":"交报告"},{"id":"m-2","what":"买书","at":null}]})";
  Source s = mirelle_json(doc);
  EXPECT_EQ(s.kind, "mirelle-json");
  // The blank f-0 is left out, so three fragments give two lines.
  ASSERT_EQ(s.lines.size(), 2u);
  EXPECT_EQ(s.lines[0].content, "周五交报告");
  EXPECT_EQ(iso_from_millis(s.lines[0].captured_ms), "2026-12-14T03:00:00.000Z");
  EXPECT_EQ(s.lines[0].tags, (std::vector<std::string>{"报告"}));
  EXPECT_EQ(s.lines[0].category, std::optional<std::string>("工作"));
  EXPECT_EQ(s.lines[0].source_app, std::optional<std::string>("微信"));
  EXPECT_EQ(s.lines[1].content, "读完《三体》");
  EXPECT_TRUE(s.lines[1].archived);
  ASSERT_EQ(s.memos.size(), 2u);
  // The id f-2 has been turned into a position in s.lines, here 0. The optional keeps position 0
  // apart from having no line.
  EXPECT_EQ(s.memos[0].line, std::optional<size_t>(0));
  EXPECT_EQ(s.memos[0].at, std::optional<std::string>("2026-12-18"));
  // m-2 names no fragment, yet the memo is kept, with an empty link.
  EXPECT_FALSE(s.memos[1].line);
}

TEST_F(ImportText, NotMirelleJsonIsRefused) {
  // In order: a fragment without capturedAt, no fragments key, broken syntax, balanced arrays 100
  // deep, and a capturedAt that is a word instead of a time.
  for (std::string bad : {std::string("{\"fragments\": [ {\"content\": \"x\"} ]}"), std::string("{\"notes\": []}"),
                          std::string("{broken"), std::string(100, '[') + std::string(100, ']'),
                          std::string("{\"fragments\":[{\"content\":\"x\",\"capturedAt\":\"昨天\"}]}")})
    EXPECT_THROW(mirelle_json(bad), Refusal) << bad.substr(0, 40);
}

TEST_F(ImportText, MirelleMarkdownKeepsDaysOrderCategoriesAndReminders) {
  std::string md =
      "# 我的碎片\n\n导出于 2026-12-15，共 4 条。\n\n## 2026-12-14\n\n- 周五交报告（工作）\n- 第一行\n  第二行\n\n"
      "## 2026-12-13\n\n- 买菜（明天）\n- 括号里（不是分类）（购物）\n\n## 备忘\n\n- 交报告（2026-12-18）\n- 买书\n";
  ASSERT_TRUE(looks_like_mirelle_markdown(md));
  // The second argument lists the known category names. A closing bracket counts as a category
  // when its text is in that list: （工作） is cut from the first line, while （明天） stays in the third.
  Source s = mirelle_markdown(md, {"工作", "购物"});
  ASSERT_EQ(s.lines.size(), 4u);
  // Just the last bracket is cut from the fourth line, so its earlier （不是分类） survives. The
  // indented row joins its bullet after a newline.
  EXPECT_EQ(contents(s.lines), (std::vector<std::string>{"周五交报告", "第一行\n第二行", "买菜（明天）", "括号里（不是分类）"}));
  EXPECT_EQ(s.lines[0].category, std::optional<std::string>("工作"));
  EXPECT_FALSE(s.lines[2].category);  // not a category name: the line's own words
  EXPECT_EQ(s.lines[3].category, std::optional<std::string>("购物"));
  // Newest first within a day, as exported: the first line of a day is its latest.
  EXPECT_EQ(local_text(s.lines[0].captured_ms), "2026-12-14 12:00:01");
  // The day heading carries no clock time, so seconds are counted down to midday: of two lines,
  // the first gets 12:00:01 and the last 12:00:00.
  EXPECT_EQ(local_text(s.lines[1].captured_ms), "2026-12-14 12:00:00");
  EXPECT_EQ(local_text(s.lines[2].captured_ms).substr(0, 10), "2026-12-13");
  ASSERT_EQ(s.memos.size(), 2u);
  EXPECT_EQ(s.memos[0].what, "交报告");
  EXPECT_EQ(s.memos[0].at, std::optional<std::string>("2026-12-18"));
  EXPECT_EQ(s.memos[1].what, "买书");
  // A heading followed by bullets is not enough to be taken for an export.
  EXPECT_FALSE(looks_like_mirelle_markdown("# 我的笔记\n\n- 一\n"));
}

// The html delimiter is needed: the onerror attribute contains a bracket followed by a quote,
// which would end a plain raw string early. That attribute and the two scripts plant words that
// must not reach a line.
const char* kFlomo = R"html(<!DOCTYPE html><html><head><meta charset="utf-8"><title>flomo</title>
<script>alert('head')</script><style>.memo{color:red}</style></head><body>
<div class="memos">
 <div class="memo">
  <div class="time">2021-03-02 10:20:30</div>
  <div class="content"><p>今天读完了 <strong>三体</strong> #读书/科幻 </p><p>第二段 &amp; 实体 &lt;b&gt;</p>
   <script>document.cookie</script><img src="x" onerror="alert(1)"></div>
  <div class="files"><img src="file/a.png"></div>
 </div>
 <div class="memo">
  <div class="time">2021-03-03 21:00:00</div>
  <div class="content"><ul><li>买牛奶</li><li>买面包 #购物</li></ul><ol><li>一</li><li>二</li></ol><p>换行<br>之后</p></div>
 </div>
 <div class="memo"><div class="time">2021-03-04 08:00:00</div><div class="content"><p></p></div></div>
</div></body></html>)html";

TEST_F(ImportText, FlomoMemosKeepTimeTextAndTagsAndNoMarkup) {
  Source s = flomo_html(kFlomo, "flomo");
  EXPECT_EQ(s.kind, "flomo");
  ASSERT_EQ(s.lines.size(), 2u);  // a memo without text (pictures only) is not a line
  // Each paragraph becomes a row, with the space before its closing tag trimmed. The escaped b tag
  // ends as literal text and is not removed as markup.
  EXPECT_EQ(s.lines[0].content, "今天读完了 三体 #读书/科幻\n第二段 & 实体 <b>");
  EXPECT_EQ(local_text(s.lines[0].captured_ms), "2021-03-02 10:20:30");
  EXPECT_EQ(s.lines[0].tags, (std::vector<std::string>{"读书/科幻"}));
  // List structure is written out as text: dashes for ul, numbers from 1 for ol, and a row break
  // for br.
  EXPECT_EQ(s.lines[1].content, "- 买牛奶\n- 买面包 #购物\n1. 一\n2. 二\n换行\n之后");
  EXPECT_EQ(s.lines[1].tags, (std::vector<std::string>{"购物"}));
  for (const auto& l : s.lines) {
    EXPECT_EQ(l.content.find("alert"), std::string::npos);
    EXPECT_EQ(l.content.find("cookie"), std::string::npos);
    EXPECT_FALSE(l.source_app);  // the card then names the channel, "批量导入"
  }
}

TEST_F(ImportText, WallTimesAreReadInTheAccountsZone) {
  {
    // The braces bound this override: its destructor has to run before the last expectation, which
    // wants Shanghai time again.
    ZoneScope zone("America/New_York");  // the machine's zone stays Shanghai's
    Source s = flomo_html(kFlomo, "flomo");
    // Early March is still winter time in New York, UTC-5, so 10:20:30 becomes 15:20:30Z.
    EXPECT_EQ(iso_from_millis(s.lines[0].captured_ms), "2021-03-02T15:20:30.000Z");
    auto lines = markdown_lines("- 一\n", "2024-07-05.md", mtime);  // summer time there
    // Midday at UTC-4 is 16:00Z; a fixed winter offset would give 17:00Z.
    EXPECT_EQ(iso_from_millis(lines[0].captured_ms), "2024-07-05T16:00:00.000Z");
  }
  EXPECT_EQ(iso_from_millis(flomo_html(kFlomo, "flomo").lines[0].captured_ms), "2021-03-02T02:20:30.000Z");
}

TEST_F(ImportText, HtmlThatIsNotFlomoIsRefused) {
  EXPECT_THROW(flomo_html("<html><body><p>hello</p></body></html>", "flomo"), Refusal);
  // The memo markup alone does not suffice: without a time element the page is refused.
  EXPECT_THROW(flomo_html(R"(<div class="memo"><div class="content">x</div></div>)", "flomo"), Refusal);
  // An unreadable time is refused, not replaced by a default.
  EXPECT_THROW(flomo_html(R"(<div class="memo"><div class="time">昨天</div><div class="content">x</div></div>)", "flomo"), Refusal);
  // Deep nesting is walked without recursion.
  std::string deep = R"(<div class="memo"><div class="time">2021-03-02 10:20:30</div><div class="content">)";
  // None of the 20000 spans is closed, nor are the divs, so the text must also be found when input
  // ends inside open elements.
  for (int i = 0; i < 20000; ++i) deep += "<span>";
  deep += "深处";
  EXPECT_EQ(flomo_html(deep, "flomo").lines.at(0).content, "深处");
}

}  // namespace
