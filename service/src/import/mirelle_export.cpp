/*
 * Reads the two export forms, JSON and Markdown, back into lines and memos. The JSON reader takes
 * exact moments and ties memos to their lines by fragment id. The Markdown reader has only day
 * headings to go by, so it first collects the items under each day and then gives them times in a
 * second pass, when the number of items per day is known. Both refuse a file with more than
 * kMaxLines lines instead of cutting it short.
 */
#include "import/mirelle_export.h"

#include <map>
#include <nlohmann/json.hpp>

#include "import/local_time.h"
#include "util/json_depth.h"
#include "util/text.h"

namespace mirelle::import {

namespace {

using Json = nlohmann::json;

constexpr int kMaxJsonDepth = 64;
const std::string kOpen = "（", kClose = "）";

std::optional<std::string> string_field(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits "words（tail）" into the words and the tail; nullopt when the text does not end so.
std::optional<std::pair<std::string, std::string>> trailing_parenthesis(const std::string& text) {
  if (!ends_with(text, kClose)) return std::nullopt;
  size_t open = text.rfind(kOpen);
  if (open == std::string::npos) return std::nullopt;
  std::string inner = text.substr(open + kOpen.size(), text.size() - kClose.size() - open - kOpen.size());
  if (inner.find(kOpen) != std::string::npos || inner.find(kClose) != std::string::npos) return std::nullopt;
  return std::make_pair(text.substr(0, open), inner);
}

}  // namespace

// Matches the export's exact opening, blank line included, after an optional byte order mark.
bool looks_like_mirelle_markdown(const std::string& text) {
  std::string t = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
  return t.rfind("# 我的碎片\n\n导出于 ", 0) == 0;
}

Source mirelle_json(const std::string& text) {
  // Depth is bounded before the parser builds anything: a hostile file cannot exhaust the stack.
  if (json_depth(text) > kMaxJsonDepth) throw Refusal("这个 JSON 文件嵌套太深，不像 Mirelle 的导出");
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw Refusal("这个 JSON 文件读不出来（格式不对）");
  if (!doc.is_object() || !doc.contains("fragments") || !doc["fragments"].is_array())
    throw Refusal("这不是 Mirelle 导出的 JSON 文件（没有 fragments）");
  Source src;
  src.kind = "mirelle-json";
  // Maps a fragment's id to its index in src.lines, for the memos read afterwards.
  std::map<std::string, size_t> line_of_id;
  for (const auto& f : doc["fragments"]) {
    // Fragments are read strictly: one that is no record, or lacks its words or a readable time,
    // refuses the whole file. Memos further down are read leniently, and a malformed one is passed
    // over.
    if (!f.is_object()) throw Refusal("这个 JSON 文件里有一条碎片不是记录");
    auto content = string_field(f, "content");
    auto captured = string_field(f, "capturedAt");
    if (!content || !captured) throw Refusal("这个 JSON 文件里有碎片缺少 content 或 capturedAt");
    auto ms = millis_from_iso(*captured);
    if (!ms) throw Refusal("这个 JSON 文件里有碎片的时间不对：" + first_chars(*captured, 40));
    // Empty fragments get no index, so a memo that points to one is kept without a line.
    if (trim(*content).empty()) continue;
    Line line;
    line.content = trim(*content);
    line.captured_ms = *ms;
    if (f.contains("tags") && f["tags"].is_array())
      for (const auto& t : f["tags"])
        if (t.is_string() && !t.get<std::string>().empty()) line.tags.push_back(t.get<std::string>());
    if (auto c = string_field(f, "category"); c && !trim(*c).empty()) line.category = trim(*c);
    line.archived = string_field(f, "state").value_or("") == "archived";
    if (auto app = string_field(f, "sourceApp"); app && !trim(*app).empty()) line.source_app = first_chars(trim(*app), 200);
    // Built from the parsed moment rather than the text in the file, so two spellings of one
    // moment give the same scope.
    line.scope = iso_from_millis(*ms);
    // The size before the push is the index this line is about to take. If an id occurs twice, the
    // later fragment wins.
    if (auto id = string_field(f, "id")) line_of_id[*id] = src.lines.size();
    src.lines.push_back(std::move(line));
    if (src.lines.size() > kMaxLines) throw Refusal("这个文件的条目太多了（超过 20 万条）");
  }
  if (doc.contains("memos") && doc["memos"].is_array()) {
    for (const auto& m : doc["memos"]) {
      if (!m.is_object()) continue;
      auto what = string_field(m, "what");
      if (!what || trim(*what).empty()) continue;
      Memo memo;
      memo.what = trim(*what);
      memo.at = string_field(m, "at");
      if (auto fid = string_field(m, "fragmentId")) {
        auto it = line_of_id.find(*fid);
        if (it != line_of_id.end()) memo.line = it->second;
      }
      src.memos.push_back(std::move(memo));
    }
  }
  return src;
}

Source mirelle_markdown(const std::string& raw, const std::set<std::string>& categories) {
  std::string text = raw.rfind("\xEF\xBB\xBF", 0) == 0 ? raw.substr(3) : raw;
  Source src;
  src.kind = "mirelle-markdown";
  struct Item {
    std::string text;
    std::string day;
  };
  std::vector<Item> items;
  std::string day;
  bool in_memos = false;
  size_t pos = 0;
  // Depends on in_memos and day as they stand when it is called, so an item must be finished
  // before a new heading changes them. Items outside the memos with no day above them are dropped.
  auto finish_memo_or_line = [&](Item item) {
    if (in_memos) {
      Memo memo;
      memo.what = item.text;
      if (auto p = trailing_parenthesis(item.text)) {
        bool date_only = false;
        // The tail is taken off only if it reads as a time: "交房租（2024-03-05 09:00）" becomes "交房租"
        // with that time, while other parentheses remain part of the words.
        if (parse_written_time(p->second, &date_only)) {
          memo.what = p->first;
          memo.at = p->second;
        }
      }
      src.memos.push_back(std::move(memo));
    } else if (!day.empty()) {
      items.push_back(std::move(item));
    }
  };
  std::optional<Item> open;
  // Runs once more when pos equals the size, which covers a last line without a newline; size + 1
  // is the value that ends the loop.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string l = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
    if (l.rfind("  ", 0) == 0 && open) {
      open->text += "\n" + l.substr(2);  // a line's own further lines, indented by the export
      continue;
    }
    // Any line that is not an indented continuation closes the open item, a blank one included.
    if (open) {
      finish_memo_or_line(std::move(*open));
      open.reset();
    }
    if (l.rfind("## ", 0) == 0) {
      std::string heading = trim(l.substr(3));
      in_memos = heading == "备忘";
      bool date_only = false;
      // A heading that names a time of day, or no date, clears the day, so the items below it are
      // not filed under the previous date.
      if (!in_memos && parse_written_time(heading, &date_only) && date_only) day = heading;
      else if (!in_memos) day.clear();
      continue;
    }
    if (l.rfind("- ", 0) == 0) open = Item{l.substr(2), day};
  }
  if (open) finish_memo_or_line(std::move(*open));

  // The export lists each day newest first; the lines keep that order a second apart at midday.
  std::map<std::string, size_t> left_in_day;
  // Counted before any line is built because the first item of a day needs the latest time. With
  // three items they get 12:00:02, 12:00:01 and 12:00:00.
  for (const auto& it : items) ++left_in_day[it.day];
  for (auto& it : items) {
    Line line;
    line.content = it.text;
    // The tail is a category only when the account knows the name; otherwise it stays in the text.
    // A line that is nothing but "（name）" also keeps its text, as it would have no words left.
    if (auto p = trailing_parenthesis(it.text); p && categories.count(p->second) && !trim(p->first).empty()) {
      line.content = p->first;
      line.category = p->second;
    }
    line.content = trim(line.content);
    // An item skipped here has been counted but takes no second, which shifts the day's times
    // without changing their order.
    if (line.content.empty()) continue;
    int y = std::stoi(it.day.substr(0, 4)), mo = std::stoi(it.day.substr(5, 2)), d = std::stoi(it.day.substr(8, 2));
    Millis noon = local_moment(y, mo, d, 12).value_or(0);
    line.captured_ms = noon + static_cast<Millis>(--left_in_day[it.day]) * 1000;
    // Lines of one day share this scope, so equal words on that day are told apart by their
    // occurrence number.
    line.scope = it.day;
    line.day_only = true;
    src.lines.push_back(std::move(line));
    if (src.lines.size() > kMaxLines) throw Refusal("这个文件的条目太多了（超过 20 万条）");
  }
  return src;
}

}  // namespace mirelle::import
