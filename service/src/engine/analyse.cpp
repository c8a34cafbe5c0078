/*
 * Derives what is stored about a note from its text alone, using word lists and fixed rules:
 * title, summary, layout, names, tags, category and reminder. `analyse()` drives this, and its
 * order matters, since the title goes into the formatted text and the names found feed the tags.
 * Text is mostly decoded to code points first, so that limits count characters and cuts never
 * split one. The remaining functions stand apart from that path: they compare two notes, normalise
 * a name, describe how a note was captured and score its mood. Nothing here keeps state between
 * calls.
 */
#include "engine/analyse.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "engine/lexicon.h"
#include "engine/segment.h"
#include "util/text.h"

namespace mirelle::engine {

namespace {

bool is_clause_end(char32_t c) {
  static const std::u32string ends = U"，。！？；,.!?;\n";
  return ends.find(c) != std::u32string::npos;
}
// Commas, semicolons and the ASCII full stop are absent, unlike in `is_clause_end()`, so "3.5" is
// not torn apart when text is split into sentences.
bool is_sentence_end(char32_t c) {
  static const std::u32string ends = U"。！？!?\n";
  return ends.find(c) != std::u32string::npos;
}

// Text made only of these characters comes back empty, which the callers use as the test for
// "nothing to show".
std::u32string strip_edges(std::u32string s) {
  static const std::u32string p = U" \t\r\n，。！？、；：,.!?;:…";
  size_t b = 0, e = s.size();
  while (b < e && p.find(s[b]) != std::u32string::npos) ++b;
  while (e > b && p.find(s[e - 1]) != std::u32string::npos) --e;
  return s.substr(b, e - b);
}

// A sentence keeps its closing mark, except a newline: "好。来吗？" gives "好。" and "来吗？". Pieces with
// nothing but punctuation are dropped, so "走了！！" gives just "走了！". A tail without a closing mark
// is kept, with its edges stripped.
std::vector<std::u32string> sentences(const std::u32string& s) {
  std::vector<std::u32string> out;
  std::u32string cur;
  for (char32_t c : s) {
    cur += c;
    if (is_sentence_end(c)) {
      auto t = strip_edges(cur);
      if (!t.empty()) out.push_back(cur[cur.size() - 1] == U'\n' ? t : strip_edges(cur.substr(0, cur.size() - 1)) + c);
      cur.clear();
    }
  }
  auto t = strip_edges(cur);
  if (!t.empty()) out.push_back(t);
  return out;
}

// Characters that tend to follow a name rather than belong to it. `find_entities()` uses them to
// decide where a name ends.
bool is_stop_after_name(char32_t c) {
  static const std::u32string stops = U"说聊吃去见开的了在打讨谈商约一起通电发问和跟给找对是也都还要来回让把被过";
  return stops.find(c) != std::u32string::npos;
}

}  // namespace

std::string make_title(const std::string& content) {
  auto u = utf8_decode(content);
  size_t end = 0;
  while (end < u.size() && !is_clause_end(u[end])) ++end;
  auto first = strip_edges(u.substr(0, end));
  // The first clause is empty when the note opens with punctuation: "！买菜" falls back to the whole
  // text and gives "买菜".
  if (first.empty()) first = strip_edges(u);
  // Up to 16 characters stay whole; longer titles become 15 plus the ellipsis, so the result never
  // exceeds 16.
  if (first.size() > 16) return utf8_encode(first.substr(0, 15)) + "…";
  return utf8_encode(first);
}

std::string make_summary(const std::string& content) {
  auto u = strip_edges(utf8_decode(content));
  // Line breaks become spaces before the text is split, so here only punctuation ends a sentence,
  // not a newline.
  for (auto& c : u)
    if (c == U'\n' || c == U'\r' || c == U'\t') c = U' ';
  if (u.size() <= 40) return utf8_encode(u);
  // `front()` needs at least one sentence. That holds because the early return above has taken
  // care of empty text, and what remains starts with a character that is not stripped.
  auto first = sentences(u).front();
  if (first.size() > 40) return utf8_encode(first.substr(0, 39)) + "…";
  return utf8_encode(first);
}

std::optional<std::string> make_formatted(const std::string& content, const std::string& title) {
  auto u = utf8_decode(content);
  bool multi_line = content.find('\n') != std::string::npos;
  // A short note on one line gains nothing from a layout, nor does one with fewer than two
  // sentences, tested below. The caller then gets no formatted text at all.
  if (u.size() < 60 && !multi_line) return std::nullopt;
  auto parts = sentences(u);
  if (parts.size() < 2) return std::nullopt;
  std::string out = "# " + title + "\n";
  for (const auto& p : parts) {
    std::string line = utf8_encode(p);
    // Marks are the formatter's own syntax; a note's own asterisks would be read as marks.
    std::replace(line.begin(), line.end(), '*', ' ');
    out += "- " + line + "\n";
  }
  out.pop_back();
  return out;
}

std::vector<std::string> find_tags(const std::string& content, size_t limit, const std::vector<EntityMention>& names) {
  std::map<std::string, int> count;
  std::map<std::string, size_t> first_seen;
  std::set<std::string> named;
  size_t pos = 0;
  // Names go in before the ordinary words, so they get the lowest positions and can block the
  // words they contain.
  for (const auto& n : names) {
    size_t at = 0;
    int hits = 0;
    // Counts occurrences that do not overlap. Names must not be empty, or the search would stay in
    // place forever; `find_entities()` never returns an empty one.
    while ((at = content.find(n.name, at)) != std::string::npos) {
      ++hits;
      at += n.name.size();
    }
    if (hits == 0 || count.count(n.name)) continue;
    count[n.name] = hits;
    first_seen[n.name] = pos++;
    named.insert(n.name);
  }
  for (const auto& w : segment(content)) {
    if (!w.is_word) continue;
    auto u = utf8_decode(w.text);
    bool han = !u.empty() && std::all_of(u.begin(), u.end(), is_han);
    // Letters and digits with at least one letter, since among these characters only letters sort
    // above '9'. With the length rule below, "mp3" can be a tag while "2024" and "v2" cannot.
    bool latin = !u.empty() && std::all_of(u.begin(), u.end(), [](char32_t c) {
      return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    }) && std::any_of(u.begin(), u.end(), [](char32_t c) { return c > U'9'; });
    if (!(han && u.size() >= 2) && !(latin && u.size() >= 3)) continue;
    std::string key = latin ? ascii_lower(w.text) : w.text;
    if (is_stop_word(key) || is_time_word(key) || is_function_word(key) || is_measure_word(key)) continue;
    // A word inside a name already counted is skipped, so 王老师 does not also produce the tag 老师.
    if (named.count(key) || std::any_of(named.begin(), named.end(), [&](const std::string& n) { return contains(n, key); }))
      continue;
    // `pos` numbers the distinct keys in order of appearance; it is not an offset into the text.
    if (!first_seen.count(key)) first_seen[key] = pos++;
    ++count[key];
  }
  std::vector<std::string> words;
  for (auto& [w, _] : count) words.push_back(w);
  // More frequent words come first, so a word used twice beats a name used once. At equal counts
  // names win, then the earlier key. Positions are unique, so the order is fully determined.
  std::sort(words.begin(), words.end(), [&](const auto& a, const auto& b) {
    if (count[a] != count[b]) return count[a] > count[b];
    if (named.count(a) != named.count(b)) return named.count(a) > named.count(b);
    return first_seen[a] < first_seen[b];
  });
  if (words.size() > limit) words.resize(limit);
  return words;
}

std::string fold_key(const std::string& name) {
  std::u32string out;
  for (char32_t c : utf8_decode(name)) {
    // This must come before the two steps below: Ａ first becomes A and only then a, and a
    // full-width hyphen becomes one that the drop list knows. "Ｗｅｉ-Ming" and "wei ming" both fold
    // to "weiming".
    if (c >= U'\uFF01' && c <= U'\uFF5E') c -= 0xFEE0;  // full-width forms
    if (c >= U'A' && c <= U'Z') c += 32;
    static const std::u32string dropped = U" \t\u3000·-_.・";
    if (dropped.find(c) != std::u32string::npos) continue;
    out += c;
  }
  return utf8_encode(out);
}

// People: titles after a surname (王老师, 李总), 老/小 + surname (老王, 小李), and a surname-led
// name of two or three characters after 和/跟/给/找/约/问/告诉/提醒/见. Things: 《书名》 is an item,
// 「词」 a concept, a word before 项目 a project.
std::vector<EntityMention> find_entities(const std::string& content) {
  std::vector<EntityMention> out;
  std::set<std::string> seen;
  // The first find decides the type: a name met again by a later rule is ignored, so the order of
  // the rules below is also their priority.
  auto add = [&](const std::u32string& name, const char* type) {
    std::string n = utf8_encode(name);
    if (!name.empty() && seen.insert(n).second) out.push_back({n, type});
  };
  auto u = utf8_decode(content);
  auto han = [&](size_t i) { return i < u.size() && is_han(u[i]); };

  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i] == U'《' || u[i] == U'「') {
      char32_t close = u[i] == U'《' ? U'》' : U'」';
      // The quoted part must have 1 to 30 characters. A missing closing mark gives `npos`, which
      // is tested before the subtraction.
      auto e = u.find(close, i + 1);
      if (e != std::u32string::npos && e - i - 1 >= 1 && e - i - 1 <= 30) add(u.substr(i + 1, e - i - 1), u[i] == U'《' ? "item" : "concept");
    }
  }
  static const std::vector<std::u32string> titles = {U"老师", U"总", U"经理", U"医生", U"主任", U"教授", U"师傅", U"律师"};
  for (size_t i = 0; i < u.size(); ++i) {
    if (!is_surname(u[i])) continue;
    bool taken = false;
    // `i + 1` is at most the length of the text, a position `compare()` still accepts; one further
    // and it would throw.
    for (const auto& t : titles)
      if (u.compare(i + 1, t.size(), t) == 0) {
        add(u.substr(i, 1 + t.size()), "person");
        taken = true;
        break;
      }
    // Tried only when no title follows the surname, so 老王总 gives 王总 and not 老王 as well.
    if (!taken && i > 0 && (u[i - 1] == U'老' || u[i - 1] == U'小'))
      add(u.substr(i - 1, 2), "person");
  }
  static const std::vector<std::u32string> leads = {U"和", U"跟", U"给", U"找", U"约", U"问", U"告诉", U"提醒", U"见", U"请"};
  for (size_t i = 0; i < u.size(); ++i) {
    for (const auto& l : leads) {
      if (u.compare(i, l.size(), l) != 0) continue;
      size_t n = i + l.size();
      if (!han(n) || !is_surname(u[n]) || !han(n + 1) || is_stop_after_name(u[n + 1])) continue;
      // A third character joins the name only if the name clearly ends after it. 和王小明说 gives 王小明,
      // because 说 is a stop. 和李雷周末爬山 gives 李雷, because 周 is followed by 末, which is neither a stop
      // nor the end of the Han text.
      bool third = han(n + 2) && !is_stop_after_name(u[n + 2]) && (!han(n + 3) || is_stop_after_name(u[n + 3]));
      size_t len = third ? 3 : 2;
      // 王老师 and friends were found above; do not also take 王老.
      bool titled = false;
      for (const auto& t : titles)
        if (u.compare(n + 1, t.size(), t) == 0) titled = true;
      if (!titled) add(u.substr(n, len), "person");
    }
  }
  // The word before 项目 names it unless it is a verb or a pointer (讨论项目, 这个项目).
  static const std::set<std::string> not_names = {"讨论", "推进", "负责", "跟进", "启动", "完成", "开始", "结束", "这个", "那个",
                                                  "新的", "一个", "整个", "参与", "评审", "汇报", "做", "新"};
  auto segs = segment(content);
  for (size_t i = 0; i + 1 < segs.size(); ++i)
    if (segs[i + 1].text == "项目" && segs[i].is_word && char_count(segs[i].text) >= 2 && !is_stop_word(segs[i].text) &&
        !not_names.count(segs[i].text))
      add(utf8_decode(segs[i].text + "项目"), "project");
  return out;
}

Analysis analyse(const std::string& content, Millis captured_at) {
  Analysis a;
  a.title = make_title(content);
  a.summary = make_summary(content);
  a.formatted = make_formatted(content, a.title);
  a.entities = find_entities(content);
  a.tags = find_tags(content, 3, a.entities);
  a.reminder = find_time(content, captured_at);

  std::string lower = ascii_lower(content);
  int best = 0;
  // Each keyword counts once however often it occurs, and the category with the most different
  // keywords wins. The strict comparison lets the earlier row win a tie, so the order of the table
  // matters.
  for (const auto& rule : category_table()) {
    int hits = 0;
    std::vector<std::string> basis;
    for (const auto& k : rule.keywords)
      if (contains(lower, ascii_lower(k))) {
        ++hits;
        // This mark adds to the score but is left out of the basis, which holds only words.
        if (k != "《") basis.push_back(k);
      }
    if (hits > best) {
      best = hits;
      a.category = rule.name;
      a.naming_basis = basis;
    }
  }
  // With no keyword hit the category stays unset, and the raw one takes the top tag, or a fixed
  // text when there are no tags.
  if (!a.category) a.category_raw = a.tags.empty() ? "未识别" : a.tags.front();
  return a;
}

namespace {
std::u32string letters_only(const std::string& s) {
  std::u32string out;
  for (char32_t c : utf8_decode(ascii_lower(s)))
    if (is_han(c) || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) out += c;
  return out;
}
}  // namespace

// Compares neighbouring pairs of letters, ignoring case, spaces and punctuation: twice the shared
// pairs over all pairs. 买牛奶 has 2 pairs and 买牛奶吧 has 3, with 2 shared, so the result is 2 * 2 / 5
// = 0.8. Two texts without any letters give 0, not 1, so they never pass as equal.
double similarity(const std::string& a, const std::string& b) {
  auto x = letters_only(a), y = letters_only(b);
  if (x == y) return x.empty() ? 0.0 : 1.0;
  // Numbers carry meaning: "第1条" and "第2条", "3点" and "4点" are different notes.
  auto digits = [](const std::u32string& s) {
    std::u32string d;
    for (char32_t c : s)
      if (c >= U'0' && c <= U'9') d += c;
    return d;
  };
  if (digits(x) != digits(y)) return 0.0;
  // A single letter forms no pair. Equal single letters were already answered with 1 above.
  if (x.size() < 2 || y.size() < 2) return 0.0;
  // A multiset counts repeated pairs as often as they occur, and it is sorted, as
  // `set_intersection()` requires.
  std::multiset<std::u32string> bx, by;
  for (size_t i = 0; i + 1 < x.size(); ++i) bx.insert(x.substr(i, 2));
  for (size_t i = 0; i + 1 < y.size(); ++i) by.insert(y.substr(i, 2));
  std::vector<std::u32string> common;
  std::set_intersection(bx.begin(), bx.end(), by.begin(), by.end(), std::back_inserter(common));
  return 2.0 * static_cast<double>(common.size()) / static_cast<double>(bx.size() + by.size());
}

std::string describe_context(const std::string& channel, const std::optional<std::string>& source_app, Millis captured_at) {
  static const char* days[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  time_t secs = static_cast<time_t>(captured_at / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  int h = tm.tm_hour;
  // The late-night label covers 23:00 to 04:59, but the weekday follows the calendar: 00:30 on
  // Monday reads 周一深夜, not Sunday night.
  const char* part = h < 5 ? "深夜" : h < 9 ? "早上" : h < 12 ? "上午" : h < 14 ? "中午" : h < 18 ? "下午" : h < 23 ? "晚上" : "深夜";
  std::string when = std::string(days[tm.tm_wday]) + part;
  std::string how = channel == "hotkey"      ? "用快捷键记下"
                    : channel == "clipboard" ? "从剪贴板收下"
                    : channel == "share"     ? "分享进来"
                    : channel == "voice"     ? "用语音记下"
                    : channel == "image"     ? "从截图里读出"
                    : channel == "link"      ? "存下的链接"
                    : channel == "import"    ? "导入"
                                             : "记下";
  if (source_app && !trim(*source_app).empty()) return when + "在 " + trim(*source_app) + " 里" + how;
  return when + how;
}

// "不开心" is not a happy word: a negation right before a mood word turns its valence around.
static bool negated(const std::string& text, size_t pos) {
  for (const char* neg : {"不", "没", "没有", "不太", "不够", "并不", "一点也不"}) {
    std::string n = neg;
    // Positions are bytes. The length test keeps the subtraction from wrapping when the mood word
    // stands near the start of the text.
    if (pos >= n.size() && text.compare(pos - n.size(), n.size(), n) == 0) return true;
  }
  return false;
}

Mood mood_of(const std::string& text) {
  Mood m;
  double v = 0, a = 0;
  for (const auto& w : mood_words()) {
    size_t pos = 0;
    while ((pos = text.find(w.word, pos)) != std::string::npos) {
      // Negation mirrors the valence within 0 to 1 and leaves the arousal alone. A plain word of
      // 0.9 and a negated one of 0.8 give (0.9 + 0.2) / 2 = 0.55.
      v += negated(text, pos) ? 1 - w.valence : w.valence;
      a += w.arousal;
      ++m.weight;
      pos += w.word.size();
    }
  }
  // Without any mood word the weight is 0 and `Mood` keeps its initial values; the test also
  // prevents a division by zero.
  if (m.weight > 0) {
    m.v = v / m.weight;
    m.a = a / m.weight;
  }
  return m;
}

}  // namespace mirelle::engine
