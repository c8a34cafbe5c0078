#include "engine/analyse.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

#include "engine/dictionary.h"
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

namespace {

// A segmented note with each word's place, so names can be checked against word boundaries.
struct Token {
  std::u32string text;
  std::string pos;
  bool word = false;
  size_t start = 0;  // in characters
  size_t end() const { return start + text.size(); }
};

struct Tokens {
  std::u32string chars;
  std::vector<Token> list;
  std::vector<bool> boundary;      // boundary[i]: a word starts or ends at character i
  std::vector<int> starts, ends;  // the token that starts (ends) at character i, or -1

  explicit Tokens(const std::string& content) : chars(utf8_decode(content)) {
    boundary.assign(chars.size() + 1, false);
    starts.assign(chars.size() + 1, -1);
    ends.assign(chars.size() + 1, -1);
    size_t at = 0;
    for (auto& w : segment(content)) {
      Token t{utf8_decode(w.text), w.pos, w.is_word, at};
      if (at + t.text.size() > chars.size()) break;  // the cut always covers the text; never read past it
      boundary[at] = true;
      starts[at] = static_cast<int>(list.size());
      at += t.text.size();
      boundary[at] = true;
      ends[at] = static_cast<int>(list.size());
      list.push_back(std::move(t));
    }
  }
  bool at_boundary(size_t i) const { return i >= boundary.size() || boundary[i]; }
  // The token that starts at character i, or nullptr.
  const Token* starting(size_t i) const { return i < starts.size() && starts[i] >= 0 ? &list[starts[i]] : nullptr; }
  const Token* ending(size_t i) const { return i < ends.size() && ends[i] >= 0 ? &list[ends[i]] : nullptr; }
};

bool all_han(const std::u32string& u) { return !u.empty() && std::all_of(u.begin(), u.end(), is_han); }

bool latin_word(const std::u32string& u) {
  return !u.empty() &&
         std::all_of(u.begin(), u.end(),
                     [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }) &&
         std::any_of(u.begin(), u.end(), [](char32_t c) { return c > U'9'; });
}

// Nouns that join into one name: things, places, organisations, works, abbreviations, Latin.
bool is_plain_noun(const Token& t) {
  return t.pos == "n" || t.pos == "nz" || t.pos == "j" || t.pos == "eng" || t.pos == "nt" || t.pos == "ns";
}

bool is_person_pos(const std::string& pos) { return pos == "nr" || pos == "nrfg" || pos == "nrt"; }

// How specific a word is: the idf table's weight, or a high one for words it does not know (new
// words, names, terms of the user's own).
double weight_of(const std::string& word) {
  const DictWord* w = Dictionary::shared().find(word);
  if (w && w->idf > 0) return w->idf;
  return 10.0;
}

// Nouns that say nothing on their own: 东西, 时间, 用户.
bool is_generic_noun(const std::string& w) {
  static const std::set<std::string> words = {
      "东西", "时间", "事情", "问题", "情况", "方面", "部分", "时候", "地方", "样子", "办法", "用户", "大家", "人家", "朋友", "家里",
      "今年", "明年", "去年", "上个月", "这个月", "下个月", "一天", "两天", "三天", "几天", "东东", "感觉", "意见", "结果", "原因",
      "过程", "方式", "内容", "目标", "计划", "进度", "状态", "第一", "第二", "一下", "全年", "最好", "成绩", "个人", "高峰", "那边",
      "这边", "外面", "里面", "以后", "之前", "之后", "开始", "最后", "事儿", "一栏", "七条", "三个", "五个", "两口", "两块",
      "想法", "点子", "灵感", "创意", "说法", "意思", "吃力", "样子"};
  return words.count(w) > 0;
}

// Verbs that carry an activity (复盘, 游泳, 补牙), not saying, thinking, moving or helping.
bool is_light_verb(const std::string& w) {
  static const std::set<std::string> words = {
      "觉得", "想到", "知道", "看到", "听说", "发现", "出来", "回来", "过来", "起来", "下来", "进去", "出去", "改成", "变成", "当作",
      "说好", "说是", "表示", "认为", "推荐", "负责", "安排", "确认", "定在", "需要", "同意", "表扬", "发来", "发过来", "拿出",
      "搞定", "做完", "写完", "看完", "读完", "读到", "吃了", "完了", "不着", "睡不着", "打完", "买好", "藏在", "找到", "出现",
      "进到", "许个", "懂了", "绑在", "试试", "做个", "加一", "讲得", "对一下", "过了", "学会", "参加", "带上", "交上去", "记得", "别忘了"};
  return words.count(w) > 0;
}

bool is_mood_word(const std::string& key) {
  const auto& words = mood_words();
  return std::any_of(words.begin(), words.end(), [&](const MoodWord& m) { return m.word == key; });
}

// Words of everyday life (晨跑, 牙医, 火锅) are what a category is about, not a thread of their own.
bool is_everyday_word(const std::string& w) {
  static const std::set<std::string> words = [] {
    std::set<std::string> out;
    for (const auto& rule : category_table())
      if (rule.name == "健康" || rule.name == "饮食" || rule.name == "休闲" || rule.name == "心情")
        out.insert(rule.keywords.begin(), rule.keywords.end());
    return out;
  }();
  return words.count(w) > 0;
}

// Verbs the engine knows as activities: the category table's (跑步, 复盘, 交接, 拉伸).
bool is_activity(const std::string& key) {
  static const std::set<std::string> words = [] {
    std::set<std::string> out;
    for (const auto& rule : category_table()) out.insert(rule.keywords.begin(), rule.keywords.end());
    return out;
  }();
  return words.count(key) > 0;
}

bool skip_word(const std::string& key) {
  return is_stop_word(key) || is_time_word(key) || is_function_word(key) || is_measure_word(key) || is_generic_noun(key) ||
         is_light_verb(key) || is_mood_word(key);
}

}  // namespace

std::vector<std::string> find_tags(const std::string& content, size_t limit, const std::vector<EntityMention>& names,
                                   const std::set<std::string>& removed) {
  struct Candidate {
    int count = 0;
    size_t first = 0;
    bool named = false;
    double weight = 0;
  };
  std::map<std::string, Candidate> found;
  std::vector<std::string> named;
  size_t pos = 0;
  for (const auto& n : names) {
    if (removed.count(n.name)) continue;
    size_t at = 0;
    int hits = 0;
    while ((at = content.find(n.name, at)) != std::string::npos) {
      ++hits;
      at += n.name.size();
    }
    if (hits == 0 || found.count(n.name)) continue;
    found[n.name] = {hits, pos++, true, 20.0};
    named.push_back(n.name);
  }
  auto swallowed = [&](const std::string& key) {
    return std::any_of(named.begin(), named.end(), [&](const std::string& n) { return contains(ascii_lower(n), ascii_lower(key)); });
  };
  Tokens toks(content);
  const Token* prev = nullptr;
  for (const auto& t : toks.list) {
    const Token* before = prev;
    prev = t.word ? &t : nullptr;
    if (!t.word) continue;
    bool han = all_han(t.text);
    bool latin = latin_word(t.text);
    if (!(han && t.text.size() >= 2) && !(latin && t.text.size() >= 3)) continue;
    std::string key = utf8_encode(t.text);
    if (skip_word(ascii_lower(key)) || removed.count(key) || (found.count(key) && found[key].named)) continue;
    if (swallowed(key) || is_doubled_word(t.text) || std::u32string(U"这那哪太很挺蛮").find(t.text[0]) != std::u32string::npos) continue;
    bool noun = latin || is_noun_pos(t.pos);
    bool verb = is_verb_pos(t.pos);
    if (!noun && !verb) continue;
    double w = weight_of(key);
    if (verb) w -= 2.0;
    // A verb is a tag when it names a known activity or the note keeps coming back to it.
    if (verb && !is_activity(key) && std::count_if(toks.list.begin(), toks.list.end(), [&](const Token& o) { return o.text == t.text; }) < 2)
      continue;
    auto& c = found[key];
    if (c.count == 0) c.first = pos++;
    ++c.count;
    c.weight = std::max(c.weight, w);
    // Two nouns in a row name one thing (供应商合同, 家庭账本).
    if (is_plain_noun(t) && before && is_plain_noun(*before) && before->text.size() + t.text.size() <= 7 &&
        !is_everyday_word(key)) {
      std::string left = utf8_encode(before->text);
      std::string whole = left + key;
      if (found.count(left) && !removed.count(whole) && !swallowed(whole) && before->text.size() >= 2 && !skip_word(left)) {
        auto& cc = found[whole];
        if (cc.count == 0) cc.first = found[left].first;
        ++cc.count;
        cc.weight = std::max(weight_of(left), w) + 1.0;
      }
    }
  }
  std::vector<std::string> words;
  for (auto& [w, c] : found)
    if (c.named || c.count >= 2 || c.weight >= 5.0) words.push_back(w);
  std::sort(words.begin(), words.end(), [&](const auto& a, const auto& b) {
    const auto &x = found[a], &y = found[b];
    if (x.count != y.count) return x.count > y.count;
    if (x.named != y.named) return x.named;
    if (x.weight != y.weight) return x.weight > y.weight;
    return x.first < y.first;
  });
  // A chosen compound takes the place of its parts.
  std::vector<std::string> out;
  for (const auto& w : words) {
    if (out.size() >= limit) break;
    bool inside = std::any_of(out.begin(), out.end(), [&](const std::string& o) { return contains(o, w) || contains(w, o); });
    if (!inside) out.push_back(w);
  }
  return out;
}

namespace {

struct Found {
  std::vector<EntityMention> sure;
  std::vector<std::string> unsure;
  std::vector<std::pair<size_t, size_t>> spans;  // characters taken by people found so far

  bool overlaps(size_t b, size_t e) const {
    return std::any_of(spans.begin(), spans.end(), [&](const auto& s) { return b < s.second && s.first < e; });
  }
  bool has(const std::string& n) const {
    return std::any_of(sure.begin(), sure.end(), [&](const auto& m) { return m.name == n; }) ||
           std::find(unsure.begin(), unsure.end(), n) != unsure.end();
  }
};

// Evidence around a name at [b, e): a lead right before it (和王磊), a person's verb right after
// (王磊说), or a list of names (陈静、王磊).
bool in_person_context(const Tokens& t, size_t b, size_t e) {
  for (const auto& lead : person_leads())
    if (b >= lead.size() && t.chars.compare(b - lead.size(), lead.size(), lead) == 0) return true;
  if (e < t.chars.size() && (t.chars[e] == U'、' || t.chars[e] == U'和')) return true;
  if (b > 0 && t.chars[b - 1] == U'、') return true;
  if (const Token* next = t.starting(e)) return is_person_follow(utf8_encode(next->text));
  return e >= t.chars.size();
}

void find_people(const Tokens& t, const UserMemory& memory, Found& out) {
  const auto& u = t.chars;
  auto take = [&](size_t b, size_t e, const std::string& name, bool sure) {
    if (out.overlaps(b, e) || memory.removed_entities.count(name)) return;
    out.spans.emplace_back(b, e);
    if (out.has(name)) return;
    bool known = memory.people.count(name) > 0;
    if (sure || known) out.sure.push_back({name, "person"});
    else out.unsure.push_back(name);
  };
  // Family words, whole words only (我妈 is two: 我 and 妈).
  for (size_t i = 0; i < t.list.size(); ++i) {
    const auto& tok = t.list[i];
    if (!tok.word) continue;
    std::string w = utf8_encode(tok.text);
    std::string name = family_name(w);
    size_t e = tok.end();
    if (name.empty() && i + 1 < t.list.size() && tok.text.size() == 1) {
      name = family_name(w + utf8_encode(t.list[i + 1].text));
      e = t.list[i + 1].end();
    }
    if (!name.empty()) take(tok.start, e, name, true);
  }
  // The user's known people, wherever they stand on a word's edge.
  for (const auto& name : memory.people) {
    auto n = utf8_decode(name);
    for (size_t at = u.find(n); at != std::u32string::npos; at = u.find(n, at + 1))
      if (t.at_boundary(at) || t.at_boundary(at + n.size())) take(at, at + n.size(), name, true);
  }
  for (size_t i = 0; i < u.size(); ++i) {
    if (!t.at_boundary(i)) continue;
    // 老周, 小李: a word of their own, not the start of 小程序 or 老实.
    if ((u[i] == U'老' || u[i] == U'小') && i + 1 < u.size() && is_surname(u[i + 1]) && t.at_boundary(i + 2)) {
      std::string name = utf8_encode(u.substr(i, 2));
      const DictWord* d = Dictionary::shared().find(name);
      // A common word of its own (小时, 老实) is no name; 老张 and 小李 are rare as words.
      bool word_of_its_own = d && (d->freq >= 1000 || !(is_person_pos(d->pos) || std::string(d->pos) == "t" || std::string(d->pos) == "n"));
      if (!word_of_its_own && (i + 2 >= u.size() || u[i + 2] != U'师')) take(i, i + 2, name, true);
      continue;
    }
    if (!is_surname(u[i])) continue;
    // A surname and a title: 张总, 刘老师, 郑师兄.
    bool titled = false;
    for (const auto& title : person_titles()) {
      size_t e = i + 1 + title.size();
      if (e > u.size() || u.compare(i + 1, title.size(), title) != 0 || !t.at_boundary(e)) continue;
      if (title.size() == 1 && !t.at_boundary(i + 1) && !t.starting(i)) continue;
      take(i, e, utf8_encode(u.substr(i, e - i)), true);
      titled = true;
      break;
    }
    if (titled) continue;
    // A surname and a given name of one or two characters, bounded by the dictionary's words.
    const Token* first = t.starting(i);
    if (!first || !all_han(first->text)) continue;
    size_t e = 0;
    if (first->text.size() >= 2 && first->text.size() <= 3 && is_person_pos(first->pos)) {
      e = first->end();
    } else if (first->text.size() == 1) {
      const Token* given = t.starting(i + 1);
      if (!given || !all_han(given->text)) continue;
      if (given->text.size() == 1) {
        if (is_not_given_name(given->text[0]) || (is_function_pos(given->pos) && !is_person_pos(given->pos)) ||
            (is_verb_pos(given->pos)))
          continue;
        e = given->end();
        const Token* more = t.starting(e);
        if (more && more->text.size() == 1 && is_person_pos(more->pos) && !is_not_given_name(more->text[0])) e = more->end();
      } else if (given->text.size() == 2 && is_person_pos(given->pos)) {
        e = given->end();
      } else {
        continue;
      }
      const DictWord* d = Dictionary::shared().find(utf8_encode(u.substr(i, e - i)));
      if (d && !is_person_pos(d->pos)) continue;
    } else {
      continue;
    }
    take(i, e, utf8_encode(u.substr(i, e - i)), in_person_context(t, i, e));
  }
  // Pet names of doubled characters (朵朵, 婷婷): sure with a person's context, else once more.
  for (size_t i = 0; i + 1 < u.size(); ++i) {
    if (u[i] != u[i + 1] || !is_han(u[i]) || !t.at_boundary(i) || !t.at_boundary(i + 2)) continue;
    auto w = u.substr(i, 2);
    if (is_doubled_word(w) || !family_name(utf8_encode(w)).empty() || (i > 0 && u[i - 1] == u[i])) continue;
    take(i, i + 2, utf8_encode(w), in_person_context(t, i, i + 2));
  }
}

}  // namespace


// Doubled pet names are nearly always a child's or a family member's.
bool is_pet_name(const std::string& name) {
  auto u = utf8_decode(name);
  return u.size() == 2 && u[0] == u[1];
}

std::vector<std::string> thread_words(const std::string& content) {
  Tokens toks(content);
  std::vector<std::string> out;
  auto add = [&](const std::string& w) {
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  };
  const Token* prev = nullptr;
  for (const auto& t : toks.list) {
    const Token* before = prev;
    prev = nullptr;
    if (!t.word) continue;
    std::string w = utf8_encode(t.text);
    bool latin = latin_word(t.text) && t.text.size() >= 3 &&
                 std::all_of(t.text.begin(), t.text.end(), [](char32_t c) { return !(c >= U'a' && c <= U'z'); });
    bool han = all_han(t.text) && t.text.size() >= 2 && !is_person_pos(t.pos);
    // Nouns, and verbs specific enough to name a matter of their own (装修, 面试).
    bool noun = han && is_noun_pos(t.pos) && weight_of(w) >= 6.0;
    bool matter = han && is_verb_pos(t.pos) && weight_of(w) >= 8.0;
    bool modifier = han && is_verb_pos(t.pos) && weight_of(w) >= 6.0;  // 支付 in 支付重构
    if (!latin && !noun && !matter && !modifier) continue;
    if (skip_word(w) || !family_name(w).empty() || is_pet_name(w) || is_everyday_word(w)) continue;
    prev = &t;
    if (!latin && !noun && !matter) continue;
    add(w);
    if (before) add(utf8_encode(before->text) + w);
  }
  return out;
}

std::vector<EntityMention> find_entities(const std::string& content, const UserMemory& memory, std::vector<std::string>* candidates) {
  std::vector<EntityMention> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& n, const std::string& type) {
    if (!n.empty() && !memory.removed_entities.count(n) && seen.insert(n).second) out.push_back({n, type});
  };
  auto u = utf8_decode(content);
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i] == U'《' || u[i] == U'「') {
      char32_t close = u[i] == U'《' ? U'》' : U'」';
      auto e = u.find(close, i + 1);
      if (e != std::u32string::npos && e - i - 1 >= 1 && e - i - 1 <= 30)
        add(utf8_encode(u.substr(i + 1, e - i - 1)), u[i] == U'《' ? "item" : "concept");
    }
  }
  Tokens toks(content);
  Found people;
  find_people(toks, memory, people);
  for (const auto& p : people.sure) add(p.name, "person");
  if (candidates)
    for (const auto& n : people.unsure)
      if (!memory.removed_entities.count(n)) candidates->push_back(n);
  // The word before 项目 names it unless it is a verb or a pointer (讨论项目, 这个项目).
  static const std::set<std::string> not_names = {"讨论", "推进", "负责", "跟进", "启动", "完成", "开始", "结束", "这个", "那个",
                                                  "新的", "一个", "整个", "参与", "评审", "汇报", "做", "新"};
  const auto& segs = toks.list;
  for (size_t i = 0; i + 1 < segs.size(); ++i)
    if (utf8_encode(segs[i + 1].text) == "项目" && segs[i].word && segs[i].text.size() >= 2) {
      std::string w = utf8_encode(segs[i].text);
      if (!is_stop_word(w) && !not_names.count(w) && !is_verb_pos(segs[i].pos)) add(w + "项目", "project");
    }
  // Things the user's lines keep coming back to.
  for (const auto& [name, type] : memory.threads)
    if (contains(ascii_lower(content), ascii_lower(name))) add(name, type);
  for (const auto& [alias, name] : memory.aliases)
    if (contains(ascii_lower(content), ascii_lower(alias)) && memory.threads.count(name)) add(name, memory.threads.at(name));
  return out;
}

std::vector<std::string> category_features(const std::string& content) {
  std::vector<std::string> out;
  auto words = segment(content);
  // Two single characters in a row that are no particles or verbs are likely one word the
  // dictionary lacks (绿萝): they count as one.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const auto &x = words[i], &y = words[i + 1];
    auto single = [](const Word& w) {
      auto u = utf8_decode(w.text);
      return w.is_word && u.size() == 1 && is_han(u[0]) && !is_function_pos(w.pos) && !is_verb_pos(w.pos);
    };
    if (single(x) && single(y)) {
      std::string k = x.text + y.text;
      if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    }
  }
  for (const auto& w : words) {
    if (!w.is_word) continue;
    auto u = utf8_decode(w.text);
    bool han = all_han(u);
    if (!(han && u.size() >= 2) && !(latin_word(u) && u.size() >= 2)) continue;
    std::string key = han ? w.text : ascii_lower(w.text);
    const std::string& p = w.pos;
    if (is_stop_word(key) || is_time_word(key) || is_generic_noun(key)) continue;
    if (!p.empty() && (p[0] == 'u' || p[0] == 'p' || p[0] == 'c' || p[0] == 'r' || p[0] == 'd' || p[0] == 'm' || p[0] == 'y' ||
                       p[0] == 'e' || p[0] == 'o' || p[0] == 't'))
      continue;
    auto put = [&](const std::string& k) {
      if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    };
    put(key);
    // A longer word also counts as the word it is built on (游泳馆 is about 游泳).
    if (han && u.size() >= 3)
      for (const auto& part : {u.substr(0, 2), u.substr(u.size() - 2)}) {
        std::string k = utf8_encode(part);
        const DictWord* d = Dictionary::shared().find(k);
        if (d && !is_stop_word(k) && !is_generic_noun(k) && !is_function_pos(d->pos)) put(k);
      }
  }
  return out;
}

namespace {

struct Choice {
  std::string name;
  std::vector<std::string> basis;
};

// The category a note goes to, and the words it rests on, in this order: what the user taught by
// moving lines (two taught words at least), the keyword table together with the people and
// things of the note (a family member counts twice), then the categories of the user's lines
// that share its words.
std::optional<Choice> choose_category(const std::string& content, const Analysis& a, const UserMemory& memory) {
  std::map<std::string, double> taught;
  std::map<std::string, std::vector<std::string>> taught_basis;
  for (const auto& f : a.features) {
    auto it = memory.evidence.find(f);
    if (it == memory.evidence.end()) continue;
    for (const auto& [cat, ev] : it->second)
      if (ev.taught > 0) {
        taught[cat] += ev.taught;
        taught_basis[cat].push_back(f);
      }
  }
  std::optional<Choice> best;
  double top = 0;
  for (const auto& [cat, score] : taught)
    if (score >= 2 && score > top) {
      top = score;
      best = Choice{cat, taught_basis[cat]};
    }
  if (best) return best;

  std::string lower = ascii_lower(content);
  std::map<std::string, double> score;
  std::map<std::string, std::vector<std::string>> basis;
  for (const auto& rule : category_table()) {
    for (const auto& k : rule.keywords)
      if (contains(lower, ascii_lower(k))) {
        score[rule.name] += 1;
        if (k != "《") basis[rule.name].push_back(k);
      }
  }
  for (const auto& e : a.entities)
    if (e.type == "person" && (memory.family.count(e.name) || !family_name(e.name).empty() || is_pet_name(e.name))) {
      score["家庭"] += 2;
      basis["家庭"].push_back(e.name);
    }
  // A person or thing whose lines mostly went to one category pulls a note there whose own words
  // say nothing (so a thread's first lines do not decide its later ones against their words).
  bool words_said = !score.empty();
  for (const auto& e : a.entities) {
    if (words_said) break;
    auto it = memory.evidence.find((e.type == "person" ? "人:" : "事:") + e.name);
    if (it == memory.evidence.end()) continue;
    int total = 0;
    std::pair<std::string, int> most{"", 0};
    for (const auto& [cat, ev] : it->second) {
      total += ev.seen + ev.taught;
      if (ev.seen + ev.taught > most.second) most = {cat, ev.seen + ev.taught};
    }
    if (most.second >= 2 && most.second * 10 >= total * 6) {
      score[most.first] += 1;
      basis[most.first].push_back(e.name);
    }
  }
  top = 0;
  for (const auto& rule : category_table()) {  // table order breaks ties
    auto it = score.find(rule.name);
    if (it != score.end() && it->second > top) {
      top = it->second;
      best = Choice{rule.name, basis[rule.name]};
    }
  }
  for (const auto& [cat, s] : score)  // a category of the user's own, reached by a known thing
    if (s > top) {
      top = s;
      best = Choice{cat, basis[cat]};
    }
  if (best) return best;

  for (const auto& [cat, score] : taught)
    if (score > top) {
      top = score;
      best = Choice{cat, taught_basis[cat]};
    }
  if (best) return best;

  std::map<std::string, double> seen;
  std::map<std::string, std::vector<std::string>> seen_basis;
  double all = 0;
  for (const auto& f : a.features) {
    auto it = memory.evidence.find(f);
    if (it == memory.evidence.end()) continue;
    for (const auto& [cat, ev] : it->second) {
      seen[cat] += ev.seen;
      all += ev.seen;
      if (ev.seen > 0) seen_basis[cat].push_back(f);
    }
  }
  for (const auto& [cat, s] : seen)
    if (s >= 2 && s >= 0.6 * all && s > top) {
      top = s;
      best = Choice{cat, seen_basis[cat]};
    }
  return best;
}

bool reads_on(const std::string& content) {
  for (const char* cue : {"读到", "读完", "看到第", "读了", "翻到", "这本书", "第一章", "第二章", "第三章", "夜", "章"})
    if (contains(content, cue)) return true;
  return false;
}

}  // namespace

Analysis analyse(const std::string& content, Millis captured_at, const UserMemory& memory) {
  Analysis a;
  a.title = make_title(content);
  a.summary = make_summary(content);
  a.formatted = make_formatted(content, a.title);
  a.entities = find_entities(content, memory, &a.person_candidates);
  a.reminder = find_time(content, captured_at);
  a.features = category_features(content);
  for (const auto& p : a.entities)
    if (p.type == "person") a.features.push_back("人:" + p.name);

  auto chosen = choose_category(content, a, memory);
  if (chosen) {
    a.category = chosen->name;
    a.naming_basis = chosen->basis;
  }
  // A reading note without a title goes on with the book the user was reading.
  bool has_item = std::any_of(a.entities.begin(), a.entities.end(), [](const auto& e) { return e.type == "item"; });
  if (a.category == std::optional<std::string>("阅读") && !has_item && memory.open_book && reads_on(content) &&
      !memory.removed_entities.count(*memory.open_book))
    a.entities.push_back({*memory.open_book, "item"});

  for (const auto& w : thread_words(content)) {
    bool known = std::any_of(a.entities.begin(), a.entities.end(), [&](const auto& e) { return contains(e.name, w) || contains(w, e.name); });
    if (!known && !memory.removed_entities.count(w)) a.thread_candidates.push_back(w);
  }
  a.tags = find_tags(content, 3, a.entities, memory.removed_tags);
  if (!a.category) a.category_raw = a.tags.empty() ? "未识别" : a.tags.front();
  return a;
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
  LocalDate d = local_date(captured_at);
  int h = static_cast<int>((captured_at - local_midnight(d.year, d.month, d.day)) / 3600000);
  const char* part = h < 5 ? "深夜" : h < 9 ? "早上" : h < 12 ? "上午" : h < 14 ? "中午" : h < 18 ? "下午" : h < 23 ? "晚上" : "深夜";
  std::string when = std::string(days[d.weekday]) + part;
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
