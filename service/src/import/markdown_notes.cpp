/*
 * Cuts a Markdown note into blocks and gives them times that keep their order. The text is split
 * into lines, front matter is read off the top, and one pass over the rest gathers paragraphs,
 * bullets and fenced code in a single buffer that is flushed at each boundary. Tags found along
 * the way collect in the front matter record and reach the lines only after the pass, when the
 * note's time has been settled too.
 */
#include "import/markdown_notes.h"

#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>

#include "import/hashtags.h"
#include "import/local_time.h"
#include "util/text.h"

namespace mirelle::import {

namespace {

constexpr int kNoonHour = 12;  // a note that names only its day sits at midday, not in the night

struct FrontMatter {
  std::optional<Millis> when;
  bool date_only = false;
  std::vector<std::string> tags;
};

// Takes \n, \r\n and a lone \r as line ends. The last piece is pushed even when empty, so empty
// text gives one empty line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      c = '\n';
    }
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  lines.push_back(cur);
  return lines;
}

std::string lower_key(const std::string& k) { return ascii_lower(trim(k)); }

// Reads both "a, b" and "[a, b]". Quotes come off before the leading '#', so [work, "home", #trip]
// gives work, home and trip; items left empty are dropped.
std::vector<std::string> list_items(std::string v) {
  v = trim(v);
  if (v.size() >= 2 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(v);
  while (std::getline(in, cur, ',')) {
    std::string t = trim(cur);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
    if (!t.empty() && t.front() == '#') t = t.substr(1);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

// Expects a key already put through lower_key, which is how "createdAt" matches "createdat".
bool is_date_key(const std::string& key) {
  return key == "date" || key == "created" || key == "created_at" || key == "createdat" || key == "created at" ||
         key == "creation date" || key == "time";
}

// A YAML-ish front matter: "key: value" lines and "  - item" lists; anything else is ignored.
FrontMatter read_front_matter(const std::vector<std::string>& lines, size_t& body_start) {
  FrontMatter fm;
  body_start = 0;
  if (lines.empty() || trim(lines[0]) != "---") return fm;
  size_t end = 1;
  while (end < lines.size() && trim(lines[end]) != "---" && trim(lines[end]) != "...") ++end;
  // body_start is still 0 here, so the opening "---" and what follows are read as ordinary note
  // text.
  if (end >= lines.size()) return fm;  // no closing line: not front matter
  body_start = end + 1;
  std::string list_key;
  for (size_t i = 1; i < end; ++i) {
    const std::string& l = lines[i];
    std::string t = trim(l);
    if (t.rfind("- ", 0) == 0 && !list_key.empty()) {
      if (list_key == "tags" || list_key == "tag") add_tags(fm.tags, list_items(t.substr(2)));
      continue;
    }
    auto colon = l.find(':');
    if (colon == std::string::npos) continue;
    std::string key = lower_key(l.substr(0, colon));
    std::string value = trim(l.substr(colon + 1));
    // A key with nothing after its colon opens a list, and the "- " lines below belong to it until
    // another key comes. Items under keys other than tags are skipped.
    list_key = value.empty() ? key : "";
    if ((key == "tags" || key == "tag") && !value.empty()) add_tags(fm.tags, list_items(value));
    // The first date that parses wins; one that does not parse leaves the chance to a later key.
    if (is_date_key(key) && !value.empty() && !fm.when) {
      bool date_only = false;
      if (auto ms = parse_written_time(value, &date_only)) {
        fm.when = ms;
        fm.date_only = date_only;
      }
    }
  }
  return fm;
}

size_t indent_of(const std::string& l) {
  size_t n = 0;
  for (char c : l) {
    if (c == ' ') n += 1;
    else if (c == '\t') n += 4;
    else break;
  }
  return n;
}

// "- text", "* text", "+ text", "1. text", "1) text": the text after the marker.
std::optional<std::string> bullet_text(const std::string& l) {
  std::string t = trim(l);
  if (t.empty()) return std::nullopt;
  if ((t[0] == '-' || t[0] == '*' || t[0] == '+') && (t.size() == 1 || t[1] == ' ' || t[1] == '\t')) return trim(t.substr(1));
  size_t i = 0;
  while (i < t.size() && i < 9 && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  // The character after the mark must be a space or the end, so "3. milk" is a bullet and "3.5 km"
  // is not. A bare "3." gives empty text rather than nullopt.
  if (i > 0 && i + 1 <= t.size() && (t[i] == '.' || t[i] == ')') && (i + 1 == t.size() || t[i + 1] == ' '))
    return trim(t.substr(i + 1));
  return std::nullopt;
}

// One to six '#' and then a space or the end. "#trip" is therefore a tag in ordinary text, not a
// heading.
bool is_heading(const std::string& t) {
  size_t i = 0;
  while (i < t.size() && i < 6 && t[i] == '#') ++i;
  return i > 0 && (i == t.size() || t[i] == ' ');
}

// Spaces may stand between the marks, so "- - -" counts. The caller must test this before
// bullet_text, which would take that line for a bullet reading "- -".
bool is_rule(const std::string& t) {
  if (t.size() < 3) return false;
  char c = t[0];
  if (c != '-' && c != '*' && c != '_') return false;
  for (char x : t)
    if (x != c && x != ' ') return false;
  return true;
}

// Logseq's block properties ("collapsed:: true", "id:: 6523…").
bool is_property(const std::string& t) {
  static const std::regex prop(R"(^[A-Za-z][A-Za-z0-9_-]*:: ?.*$)");
  return t.find("::") != std::string::npos && std::regex_match(t, prop);
}

// Needs text that contains "::", which is_property has established; the position is used
// unchecked. Properties other than tags give an empty list.
std::vector<std::string> logseq_tags(const std::string& t) {
  auto p = t.find("::");
  std::string key = ascii_lower(t.substr(0, p));
  if (key != "tags" && key != "tag") return {};
  std::vector<std::string> out;
  for (auto& item : list_items(t.substr(p + 2))) {
    if (item.size() > 4 && item.rfind("[[", 0) == 0 && item.substr(item.size() - 2) == "]]") item = item.substr(2, item.size() - 4);
    out.push_back(item);
  }
  return out;
}

}  // namespace

std::optional<Millis> daily_note_day(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  // A digit may not follow the day directly: "2024-03-05 Tuesday.md" matches, "2024-03-051.md"
  // does not. A match with an impossible date still ends as nullopt in local_moment.
  static const std::regex daily(R"(^(\d{4})[-_.](\d{2})[-_.](\d{2})(?:[^0-9].*)?\.(?:md|markdown|txt)$)",
                                std::regex::icase);
  std::smatch m;
  if (!std::regex_match(base, m, daily)) return std::nullopt;
  return local_moment(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), kNoonHour);
}

std::vector<Line> markdown_lines(const std::string& raw, const std::string& path, Millis modified_ms) {
  std::string text = raw.rfind("\xEF\xBB\xBF", 0) == 0 ? raw.substr(3) : raw;
  std::vector<std::string> lines = split_lines(text);
  size_t start = 0;
  FrontMatter fm = read_front_matter(lines, start);

  // Blocks in the order written; each becomes one line.
  std::vector<std::string> blocks;
  std::string cur;
  bool cur_is_bullet = false;
  bool in_fence = false;
  auto flush = [&] {
    std::string t = trim(cur);
    if (!t.empty()) blocks.push_back(t);
    cur.clear();
    cur_is_bullet = false;
  };
  for (size_t i = start; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    std::string t = trim(l);
    if (t.rfind("```", 0) == 0 || t.rfind("~~~", 0) == 0) {
      // A fenced block is kept whole, as written.
      if (!in_fence && !cur_is_bullet) flush();
      // Outside a bullet a fence stands as its own block, cut off from the text before and after
      // it. Inside a bullet it stays in the bullet's buffer. A fence left open runs to the end of
      // the note, where the last flush stores it.
      in_fence = !in_fence;
      cur += (cur.empty() ? "" : "\n") + l;
      if (!in_fence && !cur_is_bullet) flush();
      continue;
    }
    if (in_fence) {
      cur += "\n" + l;
      continue;
    }
    if (t.empty()) {
      flush();
      continue;
    }
    // No flush here: a property between a bullet and its further lines must not split the bullet.
    // Its tags go to the whole note, blocks above it included, because lines are built after this
    // loop.
    if (is_property(t)) {
      add_tags(fm.tags, logseq_tags(t));
      continue;
    }
    if (is_heading(t) || is_rule(t)) {
      flush();
      continue;
    }
    // Tested before the indent below, so a nested bullet becomes a block of its own instead of
    // joining its parent.
    if (auto b = bullet_text(l)) {
      flush();
      cur = *b;
      cur_is_bullet = true;
      continue;
    }
    if (cur_is_bullet && indent_of(l) > 0) {
      cur += "\n" + t;  // a bullet's own further lines
      continue;
    }
    // Unindented text after a bullet starts a new paragraph.
    if (cur_is_bullet) flush();
    cur += (cur.empty() ? "" : "\n") + t;
  }
  flush();

  Millis base = modified_ms;
  bool date_only = false;
  if (fm.when) {
    base = *fm.when;
    date_only = fm.date_only;
  } else if (auto day = daily_note_day(path)) {
    base = *day;
    date_only = true;
  }
  // Moves a bare date from midnight to midday. With three blocks on 2024-03-05 the lines then fall
  // at 12:00:00, 12:00:01 and 12:00:02.
  if (date_only) {
    LocalDate d = local_date(base);
    base = local_moment(d.year, d.month, d.day, kNoonHour).value_or(base);
  }
  std::vector<Line> out;
  // Blocks beyond kMaxLines are left out without an error.
  for (size_t i = 0; i < blocks.size() && out.size() < kMaxLines; ++i) {
    Line line;
    line.content = blocks[i];
    // Kept in the order written: a second apart on a named day, a millisecond apart otherwise.
    line.captured_ms = base + static_cast<Millis>(i) * (date_only ? 1000 : 1);
    line.tags = fm.tags;
    add_tags(line.tags, hashtags(line.content));
    line.scope = path;
    line.day_only = date_only;
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace mirelle::import
