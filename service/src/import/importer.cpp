#include "import/importer.h"

#include <algorithm>
#include <map>

#include "api/errors.h"
#include "engine/lexicon.h"
#include "import/import_store.h"
#include "util/ids.h"
#include "util/text.h"

namespace mirelle::import {

namespace {

constexpr size_t kMaxMemoChars = 500;

std::optional<std::string> opt_text(const Json& o, const char* key, size_t max_chars, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError(400, where + "的 " + key + " 应为文字");
  std::string v = it->get<std::string>();
  if (char_count(v) > max_chars) throw ApiError(400, where + "的 " + key + " 太长了");
  return v;
}

std::string local_day(Millis ms) { return date_text(local_date(ms)); }

}  // namespace

std::string client_id_for(const Line& line, int occurrence) {
  std::string key = line.scope + '\x1f' + line.content + '\x1f' + std::to_string(occurrence);
  return "imp-" + sha256_hex(key).substr(0, 32);
}

std::vector<IncomingLine> incoming_lines(const Json& body) {
  auto it = body.find("lines");
  if (it == body.end() || !it->is_array()) throw ApiError(400, "缺少 lines");
  if (it->size() > kMaxBatchLines) throw ApiError(400, "一次最多导入 500 条");
  std::vector<IncomingLine> out;
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& l = (*it)[i];
    std::string where = "第 " + std::to_string(i + 1) + " 条";
    if (!l.is_object()) throw ApiError(400, where + "不是记录");
    IncomingLine in;
    in.client_id = opt_text(l, "clientId", 128, where).value_or("");
    if (in.client_id.empty()) throw ApiError(400, where + "缺少 clientId");
    in.content = trim(opt_text(l, "content", kMaxStoredChars, where).value_or(""));
    if (in.content.empty()) throw ApiError(400, where + "内容是空的");
    in.captured_at = opt_text(l, "capturedAt", 40, where).value_or("");
    auto ms = millis_from_iso(in.captured_at);
    if (!ms) throw ApiError(400, where + "的 capturedAt 不是有效的时间");
    in.captured_at = iso_from_millis(*ms);
    if (auto t = l.find("tags"); t != l.end() && !t->is_null()) {
      if (!t->is_array() || t->size() > kMaxTags) throw ApiError(400, where + "的 tags 应为最多 30 个标签");
      for (const auto& tag : *t) {
        if (!tag.is_string()) throw ApiError(400, where + "的标签应为文字");
        std::string v = trim(tag.get<std::string>());
        if (!v.empty() && v[0] == '#') v = trim(v.substr(1));
        if (char_count(v) > kMaxTagChars) throw ApiError(400, where + "的标签太长了");
        if (!v.empty() && std::find(in.tags.begin(), in.tags.end(), v) == in.tags.end()) in.tags.push_back(v);
      }
    }
    if (auto c = opt_text(l, "category", kMaxCategoryChars, where); c && !trim(*c).empty()) in.category = trim(*c);
    if (auto a = opt_text(l, "sourceApp", 200, where); a && !trim(*a).empty()) in.source_app = trim(*a);
    if (auto n = l.find("originalLength"); n != l.end() && !n->is_null()) {
      if (!n->is_number_integer() || n->get<int64_t>() < 0 || n->get<int64_t>() > 100'000'000)
        throw ApiError(400, where + "的 originalLength 不对");
      in.original_length = n->get<int64_t>();
    }
    out.push_back(std::move(in));
  }
  return out;
}

std::vector<IncomingMemo> incoming_memos(const Json& body) {
  std::vector<IncomingMemo> out;
  auto it = body.find("memos");
  if (it == body.end() || it->is_null()) return out;
  if (!it->is_array() || it->size() > kMaxBatchLines) throw ApiError(400, "memos 应为最多 500 条备忘");
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& m = (*it)[i];
    std::string where = "第 " + std::to_string(i + 1) + " 条备忘";
    if (!m.is_object()) throw ApiError(400, where + "不是记录");
    IncomingMemo in;
    in.what = trim(opt_text(m, "what", 2000, where).value_or(""));
    if (in.what.empty()) continue;
    in.what = first_chars(in.what, kMaxMemoChars);
    in.at = opt_text(m, "at", 40, where);
    in.client_id = opt_text(m, "clientId", 128, where);
    out.push_back(std::move(in));
  }
  return out;
}

std::set<std::string> Importer::category_names(const std::string& user_id) {
  std::set<std::string> names;
  for (const auto& rule : engine::category_table()) names.insert(rule.name);
  auto guard = db_.lock();
  for (auto& name : ImportStore(db_).topic_names(user_id)) names.insert(std::move(name));
  return names;
}

namespace {

// What the account already holds, asked line by line for a small file (a note of a folder) and
// read whole once for a large one, so neither a folder of many notes nor one big export reads the
// account more than it must.
class Known {
 public:
  static constexpr size_t kLookupLines = 2000;

  Known(store::Db& db, const std::string& user_id, size_t lines)
      : db_(db), store_(db), user_(user_id), whole_(lines > kLookupLines) {
    if (!whole_) return;
    auto guard = db_.lock();
    store_.each_held_line(user_id, [&](const HeldLine& l) {
      moments_.emplace(l.content_hash, l.captured_at);
      bool imported = l.client_id && l.client_id->rfind("imp-", 0) == 0;
      if (imported) ids_.insert(*l.client_id);
      if (auto ms = millis_from_iso(l.captured_at); ms && !imported) ++day_counts_[{l.content_hash, local_day(*ms)}];
    });
  }

  bool id(const std::string& client_id) {
    if (whole_) return ids_.count(client_id) > 0;
    auto guard = db_.lock();
    return store_.holds_client_id(user_, client_id);
  }
  bool moment(const std::string& hash, const std::string& at) {
    if (whole_) return moments_.count({hash, at}) > 0;
    auto guard = db_.lock();
    return store_.holds_moment(user_, hash, at);
  }
  // Lines of the account not brought in by an import, with these words on this local day.
  int on_day(const std::string& hash, Millis ms) {
    std::pair<std::string, std::string> key{hash, local_day(ms)};
    if (whole_) return day_counts_[key];
    auto cached = day_counts_.find(key);
    if (cached != day_counts_.end()) return cached->second;
    LocalDate d = local_date(ms);
    Millis start = local_midnight(d.year, d.month, d.day);
    auto guard = db_.lock();
    int64_t n = store_.own_lines_between(user_, hash, iso_from_millis(start), iso_from_millis(add_local_days(start, 1)));
    return day_counts_[key] = static_cast<int>(n);
  }

 private:
  store::Db& db_;
  ImportStore store_;
  std::string user_;
  bool whole_;
  std::set<std::string> ids_;
  std::set<std::pair<std::string, std::string>> moments_;
  std::map<std::pair<std::string, std::string>, int> day_counts_;
};

}  // namespace

Json Importer::preview(const std::string& user_id, const std::string& file_name, const Source& src) {
  Known known(db_, user_id, src.lines.size());
  // A line whose source named only its day is there while that day holds more of its words than
  // the file has shown so far (the same words twice on one day are two lines).
  std::map<std::pair<std::string, std::string>, int> day_seen;
  std::map<std::pair<std::string, std::string>, int> seen;
  std::map<std::string, int64_t> authors;
  Json lines = Json::array();
  std::vector<std::string> line_ids;
  int64_t existing = 0, archived = 0;
  std::optional<Millis> earliest, latest;
  for (const auto& l : src.lines) {
    std::string id = client_id_for(l, seen[{l.scope, l.content}]++);
    line_ids.push_back(id);
    std::string at = iso_from_millis(l.captured_ms);
    std::string hash = sha256_hex(l.content);
    bool there = known.id(id) || known.moment(hash, at);
    if (l.day_only && !there) there = ++day_seen[{hash, local_day(l.captured_ms)}] <= known.on_day(hash, l.captured_ms);
    Json j = {{"clientId", id}, {"capturedAt", at}, {"tags", l.tags}};
    // A line longer than the store keeps travels shortened, with its full length.
    size_t chars = char_count(l.content);
    j["content"] = chars > kMaxStoredChars ? first_chars(l.content, kMaxStoredChars) : l.content;
    if (chars > kMaxStoredChars) j["originalLength"] = chars;
    if (l.category) j["category"] = *l.category;
    if (l.source_app) j["sourceApp"] = *l.source_app;
    if (l.archived) j["archived"] = true;
    if (l.day_only) j["dayOnly"] = true;
    if (l.author) {
      j["author"] = *l.author;
      ++authors[*l.author];
    }
    if (there) j["existing"] = true;
    existing += there;
    archived += l.archived;
    earliest = earliest ? std::min(*earliest, l.captured_ms) : l.captured_ms;
    latest = latest ? std::max(*latest, l.captured_ms) : l.captured_ms;
    lines.push_back(std::move(j));
  }
  Json memos = Json::array();
  for (const auto& m : src.memos) {
    Json j = {{"what", m.what}};
    j["at"] = m.at ? Json(*m.at) : Json();
    if (m.line && *m.line < line_ids.size()) j["clientId"] = line_ids[*m.line];
    memos.push_back(std::move(j));
  }
  Json out = {{"file", file_name}, {"kind", src.kind}, {"count", lines.size()}, {"existing", existing},
              {"archived", archived}, {"lines", lines}, {"memos", memos}};
  if (authors.size() > 1) {
    // Several people's lines: the page asks whose to import, the most prolific first.
    std::vector<std::pair<std::string, int64_t>> by_count(authors.begin(), authors.end());
    std::stable_sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Json list = Json::array();
    for (const auto& [name, n] : by_count) list.push_back({{"name", name}, {"count", n}});
    out["authors"] = list;
  }
  out["earliest"] = earliest ? Json(local_day(*earliest)) : Json();
  out["latest"] = latest ? Json(local_day(*latest)) : Json();
  return out;
}

Stored Importer::store(const std::string& user_id, const std::vector<IncomingLine>& lines,
                       const std::vector<IncomingMemo>& memos) {
  Stored out;
  std::string now = iso_from_millis(clock_.now());
  ImportStore records(db_);
  store::Tx tx(db_);
  // Lines that arrive with a category count in the account's running tallies, as the organiser's
  // do; taking turns with its transactions keeps the two from waiting on each other's tallies.
  tx.serialize_on("user:" + user_id);
  for (const auto& l : lines) {
    std::string hash = sha256_hex(l.content);
    // The same words at the same moment; the same client id is the insert's conflict below. Kept
    // apart, each check reads its own index (one OR of the two read every fragment of the account).
    // Lines the preview found on their day are left out by the page, not refused here.
    if (records.holds_moment(user_id, hash, l.captured_at)) {
      ++out.existing;
      continue;
    }
    size_t chars = std::max<size_t>(char_count(l.content), static_cast<size_t>(l.original_length.value_or(0)));
    bool truncated = chars > kMaxStoredChars;
    std::string content = truncated ? first_chars(l.content, kMaxStoredChars) : l.content;
    Json tags = l.tags;
    bool added = records.add_line({.id = new_id("f-"),
                                   .user_id = user_id,
                                   .client_id = l.client_id,
                                   .content = content,
                                   .content_hash = hash,
                                   .captured_at = l.captured_at,
                                   .ingested_at = now,
                                   .source_app = l.source_app,
                                   .truncated = truncated,
                                   .original_length = truncated ? std::optional<int64_t>(static_cast<int64_t>(chars)) : std::nullopt,
                                   .tags_json = tags.dump(),
                                   .category = l.category,
                                   // A source that names tags keeps them; one that names none leaves them to the engine.
                                   .keep_tags = !l.tags.empty(),
                                   .keep_category = l.category.has_value()});
    if (added) ++out.added;
    else ++out.existing;
  }
  for (const auto& m : memos) {
    std::optional<std::string> fragment_id;
    if (m.client_id) fragment_id = records.fragment_of_client_id(user_id, *m.client_id);
    // The same reminder imported twice is one reminder.
    std::string id = "m-imp-" + sha256_hex(user_id + '\x1f' + m.what + '\x1f' + m.at.value_or("") + '\x1f' +
                                           m.client_id.value_or(""))
                                    .substr(0, 24);
    records.add_memo_unless_held(id, user_id, fragment_id, m.at, m.what, now);
  }
  tx.commit();
  if (out.added > 0) fragments_.forget_lists(user_id);
  return out;
}

}  // namespace mirelle::import
